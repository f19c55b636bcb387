#include "vault/base64.h"

#include <array>
#include <cstring>

namespace velmora::vault {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for every 12 bits: one table lookup per half of a 3-byte group.
constexpr std::array<char, std::size_t{4096} * 2> make_pairs() {
  std::array<char, std::size_t{4096} * 2> pairs{};
  for (int i = 0; i < 4096; ++i) {
    pairs[std::size_t{2} * i] = kAlphabet[i >> 6];
    pairs[2 * i + 1] = kAlphabet[i & 63];
  }
  return pairs;
}
constexpr auto kPairs = make_pairs();

constexpr std::uint8_t kInvalid = 0x80;
constexpr std::uint8_t kSkip = 0x81;  // ASCII whitespace
constexpr std::uint8_t kPad = 0x82;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kInvalid;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  for (char c : {'\t', '\n', '\f', '\r', ' '}) values[static_cast<unsigned char>(c)] = kSkip;
  values['='] = kPad;
  return values;
}
constexpr auto kValues = make_values();

inline void encode_group(const std::uint8_t* in, char* out) {
  const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs[std::size_t{2} * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs[std::size_t{2} * (v & 0xfff)], 2);
}

std::size_t encode_groups(const std::uint8_t* in, std::size_t groups, char* out) {
  for (std::size_t i = 0; i < groups; ++i) encode_group(in + 3 * i, out + 4 * i);
  return groups * 4;
}

}  // namespace

std::size_t Base64Encoder::encode(std::span<const std::uint8_t> bytes, char* text) {
  std::size_t written = 0;
  std::size_t used = 0;
  if (held_count_ > 0) {
    std::uint8_t group[3] = {held_[0], held_[1], 0};
    while (held_count_ < 3 && used < bytes.size()) group[held_count_++] = bytes[used++];
    if (held_count_ < 3) {
      held_[0] = group[0];
      held_[1] = group[1];
      return 0;
    }
    encode_group(group, text);
    written = 4;
    held_count_ = 0;
  }
  const std::size_t groups = (bytes.size() - used) / 3;
  written += encode_groups(bytes.data() + used, groups, text + written);
  used += groups * 3;
  while (used < bytes.size()) held_[held_count_++] = bytes[used++];
  return written;
}

std::size_t Base64Encoder::finish(char* text) {
  if (held_count_ == 0) return 0;
  const std::uint8_t group[3] = {held_[0], held_count_ > 1 ? held_[1] : std::uint8_t{0}, 0};
  encode_group(group, text);
  text[3] = '=';
  if (held_count_ == 1) text[2] = '=';
  held_count_ = 0;
  return 4;
}

std::size_t Base64Decoder::decode_slowly(char c, std::uint8_t* bytes) {
  const std::uint8_t v = kValues[static_cast<unsigned char>(c)];
  if (v == kSkip) return 0;
  if (v == kPad) {
    if (++padding_ > 2) failed_ = true;
    return 0;
  }
  if (v == kInvalid || padding_ > 0) {
    failed_ = true;
    return 0;
  }
  group_ = (group_ << 6) | v;
  if (++in_group_ < 4) return 0;
  bytes[0] = static_cast<std::uint8_t>(group_ >> 16);
  bytes[1] = static_cast<std::uint8_t>(group_ >> 8);
  bytes[2] = static_cast<std::uint8_t>(group_);
  group_ = 0;
  in_group_ = 0;
  return 3;
}

std::size_t Base64Decoder::decode(std::string_view text, std::uint8_t* bytes) {
  if (failed_) return 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint8_t* out = bytes;
  while (p < end) {
    // Whole groups of four alphabet characters, the common case, go straight through.
    if (in_group_ == 0 && padding_ == 0) {
      while (end - p >= 4) {
        const std::uint8_t a = kValues[static_cast<unsigned char>(p[0])];
        const std::uint8_t b = kValues[static_cast<unsigned char>(p[1])];
        const std::uint8_t c = kValues[static_cast<unsigned char>(p[2])];
        const std::uint8_t d = kValues[static_cast<unsigned char>(p[3])];
        if ((a | b | c | d) & 0x80) break;
        const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        out[0] = static_cast<std::uint8_t>(v >> 16);
        out[1] = static_cast<std::uint8_t>(v >> 8);
        out[2] = static_cast<std::uint8_t>(v);
        out += 3;
        p += 4;
      }
      if (p == end) break;
    }
    out += decode_slowly(*p++, out);
    if (failed_) return static_cast<std::size_t>(out - bytes);
  }
  return static_cast<std::size_t>(out - bytes);
}

std::optional<std::size_t> Base64Decoder::finish(std::uint8_t* bytes) {
  if (failed_) return std::nullopt;
  // Padding must complete the last group; without it, one lone character is too few.
  const bool complete = padding_ == 0 ? in_group_ != 1 : in_group_ + padding_ == 4;
  if (!complete) {
    failed_ = true;
    return std::nullopt;
  }
  std::size_t written = 0;
  if (in_group_ == 2) {
    bytes[0] = static_cast<std::uint8_t>(group_ >> 4);
    written = 1;
  } else if (in_group_ == 3) {
    bytes[0] = static_cast<std::uint8_t>(group_ >> 10);
    bytes[1] = static_cast<std::uint8_t>(group_ >> 2);
    written = 2;
  }
  group_ = 0;
  in_group_ = 0;
  padding_ = 0;
  return written;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string text(Base64Encoder::max_text(bytes.size()), '\0');
  Base64Encoder encoder;
  std::size_t n = encoder.encode(bytes, text.data());
  n += encoder.finish(text.data() + n);
  text.resize(n);
  return text;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(Base64Decoder::max_bytes(text.size()) + 3);
  Base64Decoder decoder;
  std::size_t n = decoder.decode(text, bytes.data());
  const auto tail = decoder.finish(bytes.data() + n);
  if (!tail) return std::nullopt;
  bytes.resize(n + *tail);
  return bytes;
}

}  // namespace velmora::vault
