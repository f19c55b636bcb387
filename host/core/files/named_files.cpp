/*
 * Hands out random tokens that stand for file paths and turns a token back into its path. add()
 * draws the token before taking the lock, so the critical section covers just the map; lookup()
 * and size() take the same lock.
 */
#include "files/named_files.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velmora::files {
namespace {

constexpr std::size_t kTokenBytes = 16;

Result<std::string> random_token() {
  std::array<std::uint8_t, kTokenBytes> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop runs until all 16
  // are filled.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("the system random generator failed: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(2 * kTokenBytes, '0');
  for (std::size_t i = 0; i < kTokenBytes; ++i) {
    // The high half comes first: 0x3F becomes "3f".
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string_view named_by_text(NamedBy origin) {
  switch (origin) {
    case NamedBy::kDrop:
      return "drop";
    case NamedBy::kArgument:
      return "argument";
    case NamedBy::kChooser:
      return "chooser";
    case NamedBy::kSaved:
      return "saved";
  }
  return "drop";
}

Result<std::string> NamedFiles::add(std::string path, NamedBy origin) {
  auto token = random_token();
  if (!token) return token;
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(token.value(), Entry{std::move(path), origin});
  return token;
}

std::optional<std::string> NamedFiles::lookup(std::string_view token) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(token);
  if (found == entries_.end()) return std::nullopt;
  // The path is copied out while the lock is held, so the caller's string does not depend on the
  // map.
  return found->second.path;
}

std::size_t NamedFiles::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace velmora::files
