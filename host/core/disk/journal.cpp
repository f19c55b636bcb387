#include "disk/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <openssl/rand.h>

namespace velmora::disk {
namespace {

std::mutex folder_mutex;
std::string& folder_setting() {
  static std::string folder;
  return folder;
}

constexpr std::string_view kEntryEnd = ".entry";

bool all_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void sync_folder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// The journal folder, made if missing (0700: it names the user's files).
bool make_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  // Its parent may be missing too (a profile not made yet).
  const auto slash = folder.find_last_of('/');
  if (errno != ENOENT || slash == std::string::npos || slash == 0) return false;
  return make_folder(folder.substr(0, slash)) && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

}  // namespace

DiskError disk_error(int err, std::string_view what) {
  return DiskError{err, std::string(what) + ": " + std::generic_category().message(err)};
}

void set_journal_folder(const std::string& folder) {
  std::lock_guard lock(folder_mutex);
  folder_setting() = folder;
}

std::string journal_folder() {
  std::lock_guard lock(folder_mutex);
  return folder_setting();
}

std::string& staging_setting() {
  static std::string folder;
  return folder;
}

void set_staging_folder(const std::string& folder) {
  std::lock_guard lock(folder_mutex);
  staging_setting() = folder;
}

std::string staging_folder() {
  std::lock_guard lock(folder_mutex);
  return staging_setting();
}

std::string random_hex16() {
  unsigned char bytes[8] = {};
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // Never expected; a clock-based name still differs between calls.
    const auto now = static_cast<unsigned long long>(::clock());
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(now >> (8 * i)) ^ i;
  }
  char text[17];
  for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

bool is_temporary_name(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::string_view kStaged = "staged-";
  constexpr std::size_t kHex = 16;
  if (!name.ends_with(kEnd)) return false;
  if (name.starts_with(kStaged)) {
    return name.size() == kStaged.size() + kHex + kEnd.size() && all_hex(name.substr(kStaged.size(), kHex));
  }
  // "." + at least one character of the target's name + "." + hex + ".tmp"
  if (name.size() < 1 + 1 + 1 + kHex + kEnd.size() || name.front() != '.') return false;
  if (name[name.size() - kEnd.size() - kHex - 1] != '.') return false;
  return all_hex(name.substr(name.size() - kEnd.size() - kHex, kHex));
}

DiskResult<JournalEntry> JournalEntry::record(const std::string& temporary) {
  const std::string folder = journal_folder();
  JournalEntry entry;
  if (folder.empty()) return entry;
  if (!make_folder(folder)) return disk_error(errno, "cannot make the journal folder " + folder);
  // Written under a name the cleaner skips, locked, flushed, and only then
  // given its entry name: a cleaner never sees an entry that is not complete
  // or not yet locked.
  const std::string hex = random_hex16();
  const std::string pending = folder + "/." + hex + ".new";
  const std::string final_name = folder + "/" + hex + std::string(kEntryEnd);
  const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return disk_error(errno, "cannot write the journal entry for " + temporary);
  const auto fail = [&](int err) {
    ::close(fd);
    ::unlink(pending.c_str());
    return disk_error(err, "cannot write the journal entry for " + temporary);
  };
  if (::flock(fd, LOCK_EX) != 0) return fail(errno);
  if (const int err = write_all(fd, temporary + "\n")) return fail(err);
  if (::fsync(fd) != 0) return fail(errno);
  if (::rename(pending.c_str(), final_name.c_str()) != 0) return fail(errno);
  sync_folder(folder);
  entry.path_ = final_name;
  entry.fd_ = fd;
  return entry;
}

JournalEntry::JournalEntry(JournalEntry&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  other.path_.clear();
}

JournalEntry& JournalEntry::operator=(JournalEntry&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

JournalEntry::~JournalEntry() { remove(); }

void JournalEntry::remove() {
  // Unlinked while still locked: no cleaner can take it in between.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  path_.clear();
}

std::size_t clear_journal() {
  const std::string folder = journal_folder();
  if (folder.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) names.emplace_back(item->d_name);
  ::closedir(dir);

  std::size_t removed = 0;
  for (const auto& name : names) {
    const bool entry = name.ends_with(kEntryEnd);
    const bool pending = name.size() == 1 + 16 + 4 && name.front() == '.' && name.ends_with(".new");
    if (!entry && !pending) continue;
    std::string path = folder;
    path += '/';
    path += name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Held: its writer still runs.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    if (entry) {
      char text[4096];
      ssize_t n = ::read(fd, text, sizeof text - 1);
      std::string temporary(text, n > 0 ? static_cast<std::size_t>(n) : 0);
      if (!temporary.empty() && temporary.back() == '\n') temporary.pop_back();
      const auto slash = temporary.find_last_of('/');
      struct stat facts {};
      if (!temporary.empty() && temporary.front() == '/' && slash != std::string::npos &&
          is_temporary_name(std::string_view(temporary).substr(slash + 1)) && ::lstat(temporary.c_str(), &facts) == 0 &&
          S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid() && ::unlink(temporary.c_str()) == 0) {
        ++removed;
      }
    }
    ::unlink(path.c_str());
    ::close(fd);
  }
  return removed;
}

}  // namespace velmora::disk
