#include "vault/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::vault {
namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 167 + (i >> 8) * 13 + 1);
  return bytes;
}

// OpenSSL's one-shot encoder, as an independent reference.
std::string reference_encode(const std::vector<std::uint8_t>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Base64Test, EncodesTheRfcVectors) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(encode_base64({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}), text) << plain;
  }
}

TEST(Base64Test, PiecesOfAnySizeEncodeAsTheWholeDoes) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 64u, 255u, 256u, 1000u}) {
    const auto bytes = pattern(size);
    const std::string whole = reference_encode(bytes);
    EXPECT_EQ(encode_base64(bytes), whole) << size;
    for (std::size_t step : {1u, 2u, 4u, 5u, 7u, 300u}) {
      Base64Encoder encoder;
      std::string text(Base64Encoder::max_text(size) + step * 2, '\0');
      std::size_t n = 0;
      for (std::size_t at = 0; at < size; at += step) {
        const std::size_t len = std::min(step, size - at);
        n += encoder.encode({bytes.data() + at, len}, text.data() + n);
      }
      n += encoder.finish(text.data() + n);
      text.resize(n);
      EXPECT_EQ(text, whole) << size << " in pieces of " << step;
    }
  }
}

// The forgiving decoding that browsers' atob applies (checked against atob).
TEST(Base64Test, DecodesForgivingly) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {" Zm\t9v\n", "foo"},
      {"Z g = =", "f"},
      {"Zm9v\f\r", "foo"},
      {"Zh==", "f"},  // bits past the last byte are ignored
      {"Zg=", std::nullopt},
      {"Z", std::nullopt},
      {"Zm9vY", std::nullopt},
      {"Zm9v=", std::nullopt},
      {"Zm9v==", std::nullopt},
      {"Zg===", std::nullopt},
      {"=", std::nullopt},
      {"==", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm9v\v", std::nullopt},  // vertical tab is not ASCII whitespace
      {"Zm-v", std::nullopt},
      {"Zm_v", std::nullopt},
      {"Zm9\xc3\xa9", std::nullopt},
      {std::string("Zm\0v", 4), std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto decoded = decode_base64(text);
    ASSERT_EQ(decoded.has_value(), expected.has_value()) << "\"" << text << "\"";
    if (decoded) {
      EXPECT_EQ(bytes_text(*decoded), *expected) << "\"" << text << "\"";
    }
  }
}

TEST(Base64Test, PiecesOfAnySizeDecodeAsTheWholeDoes) {
  const auto bytes = pattern(200);
  std::string text = reference_encode(bytes);
  text.insert(37, " \n");
  text.insert(150, "\t");
  for (const std::string& whole : {text, text.substr(0, text.size() - 2), text.substr(0, text.size() - 3) + "==="}) {
    const auto expected = decode_base64(whole);
    for (std::size_t step = 1; step <= 9; ++step) {
      Base64Decoder decoder;
      std::vector<std::uint8_t> out(Base64Decoder::max_bytes(whole.size()) + 3 * whole.size());
      std::size_t n = 0;
      for (std::size_t at = 0; at < whole.size(); at += step)
        n += decoder.decode(std::string_view(whole).substr(at, step), out.data() + n);
      const auto tail = decoder.finish(out.data() + n);
      ASSERT_EQ(tail.has_value(), expected.has_value()) << step;
      if (!tail) continue;
      out.resize(n + *tail);
      EXPECT_EQ(out, *expected) << step;
    }
  }
  EXPECT_EQ(*decode_base64(text), bytes);
}

}  // namespace
}  // namespace velmora::vault
