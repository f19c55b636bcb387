/*
 * Draws, stores and compares a 16-byte key, held as 32 hex characters. generate fills a byte array
 * from the operating system, builds the key from it and then wipes the array, while the destructor
 * wipes the hex text. Comparison works on the hex form, so a presented key is never decoded.
 */
#include "bridge/call_key.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <unistd.h>
#endif

namespace velmora::bridge {
namespace {

Result<Done> fill_from_os(std::uint8_t* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
#if defined(__linux__)
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from `filled`.
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("the system random generator failed: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
#else
    // getentropy fills the whole request or fails, so one pass is enough.
    if (getentropy(out + filled, size - filled) != 0) {
      return Error{std::string("the system random generator failed: ") + std::strerror(errno)};
    }
    filled = size;
#endif
  }
  return Done{};
}

}  // namespace

CallKey::CallKey(const std::array<std::uint8_t, kBytes>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The high half comes first: 0xAF becomes 'a', then 'f'.
  for (std::size_t i = 0; i < kBytes; ++i) {
    hex_[2 * i] = kDigits[bytes[i] >> 4];
    hex_[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
}

CallKey::~CallKey() {
  // volatile stores so the wipe is not optimised away
  volatile char* p = hex_.data();
  for (std::size_t i = 0; i < hex_.size(); ++i) p[i] = 0;
}

Result<CallKey> CallKey::generate() {
  std::array<std::uint8_t, kBytes> bytes{};
  if (auto filled = fill_from_os(bytes.data(), bytes.size()); !filled) return Error{filled.error()};
  CallKey key(bytes);
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  return key;
}

CallKey CallKey::from_bytes(const std::array<std::uint8_t, kBytes>& bytes) { return CallKey(bytes); }

bool CallKey::matches(std::string_view presented) const {
  if (presented.size() != hex_.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < hex_.size(); ++i) {
    // A differing bit stays set in `diff`, and the loop never stops early.
    diff |= static_cast<unsigned char>(hex_[i] ^ presented[i]);
  }
  return diff == 0;
}

std::string CallKey::page_form() const { return std::string(hex_.data(), hex_.size()); }

}  // namespace velmora::bridge
