// The per-start key every page call must carry. It lives only in memory:
// no accessor prints it, and the bytes are wiped when the key goes away.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora::bridge {

class CallKey {
 public:
  static constexpr std::size_t kBytes = 16;

  // Draws a fresh key from the operating system's generator.
  static Result<CallKey> generate();
  static CallKey from_bytes(const std::array<std::uint8_t, kBytes>& bytes);

  CallKey(const CallKey& other) = default;
  CallKey& operator=(const CallKey& other) = default;
  ~CallKey();

  // Compares a presented key (its page form) in time independent of where
  // it differs; a key of the wrong length never matches.
  bool matches(std::string_view presented) const;

  // The form the bridge setup script carries (lower-case hex).
  std::string page_form() const;

 private:
  explicit CallKey(const std::array<std::uint8_t, kBytes>& bytes);
  std::array<char, kBytes * 2> hex_{};
};

}  // namespace velmora::bridge
