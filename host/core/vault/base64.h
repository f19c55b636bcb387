// Base64 of the standard alphabet over a byte stream that arrives in pieces.
// The encoder writes "=" padding and no line breaks; its text equals the
// Base64 of the whole sequence in one piece. The decoder is forgiving as
// browsers' atob is: ASCII whitespace is skipped and the final "=" may be
// missing; any other character outside the alphabet fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::vault {

class Base64Encoder {
 public:
  // Most characters one encode() of `bytes` input bytes (or finish()) writes.
  static constexpr std::size_t max_text(std::size_t bytes) { return (bytes + 2) / 3 * 4 + 4; }

  // Encodes `bytes` after those already given; up to two bytes are held back
  // until more arrive or finish() is called. Returns the characters written.
  std::size_t encode(std::span<const std::uint8_t> bytes, char* text);
  // Writes the held-back bytes with their padding.
  std::size_t finish(char* text);

 private:
  std::uint8_t held_[2] = {};
  std::size_t held_count_ = 0;
};

class Base64Decoder {
 public:
  // Most bytes one decode() of `chars` characters (or finish()) writes.
  static constexpr std::size_t max_bytes(std::size_t chars) { return chars / 4 * 3 + 3; }

  // Decodes the next piece of the text. Returns the bytes written; once the
  // text can no longer be valid Base64, failed() is true and nothing more is written.
  std::size_t decode(std::string_view text, std::uint8_t* bytes);
  // Checks the end of the text and writes the bytes of a final partial group.
  // Returns nullopt when the whole text is not valid Base64.
  std::optional<std::size_t> finish(std::uint8_t* bytes);
  bool failed() const { return failed_; }

 private:
  std::size_t decode_slowly(char c, std::uint8_t* bytes);

  std::uint32_t group_ = 0;  // sextets of the group being read
  int in_group_ = 0;         // how many, 0 to 3
  int padding_ = 0;          // "=" seen so far
  bool failed_ = false;
};

// The whole text of a byte sequence.
std::string encode_base64(std::span<const std::uint8_t> bytes);
// The bytes of a whole text, or nullopt when it is not valid Base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace velmora::vault
