// Base64 decoding of a text that arrives in pieces, as the opener reads a
// ciphertext: cut anywhere, the pieces decode to what the whole text decodes
// to, and both agree with a reference written from the forgiving-base64
// rules browsers' atob follows (ASCII whitespace skipped, the final "="
// optional, any other character outside the alphabet refused). Encoding in
// pieces gives the whole text's encoding, which decodes back to the bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "vault/base64.h"

namespace {

using velmora::vault::Base64Decoder;
using velmora::vault::Base64Encoder;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::vector<std::uint8_t>> reference_decode(std::string_view text) {
  std::string data;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') data.push_back(c);
  }
  if (data.size() % 4 == 0 && data.ends_with("==")) {
    data.resize(data.size() - 2);
  } else if (data.size() % 4 == 0 && data.ends_with("=")) {
    data.resize(data.size() - 1);
  }
  if (data.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : data) {
    const int v = sextet(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte says where to cut the rest: every (cut % 17 + 1) characters.
  const std::size_t step = data[0] % 17 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string input(text);

  const auto whole = velmora::vault::decode_base64(text);
  const auto reference = reference_decode(text);
  VELMORA_FUZZ_CHECK(whole.has_value() == reference.has_value(), input);
  if (whole) VELMORA_FUZZ_CHECK(*whole == *reference, input);

  Base64Decoder decoder;
  std::vector<std::uint8_t> pieces(Base64Decoder::max_bytes(text.size()) + 8);
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size() && !decoder.failed(); at += step) {
    n += decoder.decode(text.substr(at, step), pieces.data() + n);
  }
  const auto tail = decoder.failed() ? std::nullopt : decoder.finish(pieces.data() + n);
  VELMORA_FUZZ_CHECK(tail.has_value() == whole.has_value(), input);
  if (tail) {
    pieces.resize(n + *tail);
    VELMORA_FUZZ_CHECK(pieces == *whole, input);
  }

  // The same bytes, taken as data to encode in pieces.
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  Base64Encoder encoder;
  std::string encoded(Base64Encoder::max_text(bytes.size()) + 2 * step + 8, '\0');
  std::size_t chars = 0;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    chars += encoder.encode(bytes.subspan(at, std::min(step, bytes.size() - at)), encoded.data() + chars);
  }
  chars += encoder.finish(encoded.data() + chars);
  encoded.resize(chars);
  VELMORA_FUZZ_CHECK(encoded == velmora::vault::encode_base64(bytes), input);
  const auto back = velmora::vault::decode_base64(encoded);
  VELMORA_FUZZ_CHECK(back && std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == *back, input);
  return 0;
}
