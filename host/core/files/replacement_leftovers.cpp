#include "files/replacement_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace velmora::files {

bool is_replacement_name(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kHex = 16;
  // "." + at least one character of the target's name + "." + hex + ".tmp"
  if (name.size() < 1 + 1 + 1 + kHex + kEnd.size() || name.front() != '.' || !name.ends_with(kEnd)) return false;
  const std::string_view hex = name.substr(name.size() - kEnd.size() - kHex, kHex);
  if (name[name.size() - kEnd.size() - kHex - 1] != '.') return false;
  return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::size_t remove_stale_replacements(const std::string& folder) {
  const int dir_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return 0;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_replacement_name(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  std::size_t removed = 0;
  for (const auto& name : candidates) {
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Its writer is gone when nobody holds the lock; the name must still be
    // this very file, or the lock says nothing about it.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlinkat(dir_fd, name.c_str(), 0) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);  // closes dir_fd
  return removed;
}

}  // namespace velmora::files
