#include "files/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "disk/atomic_file.h"

namespace velmora::files {
namespace {

constexpr std::string_view kSuffix = ".vault";
constexpr std::size_t kMostIdChars = 64;
constexpr std::uint64_t kLeastMargin = 256ULL << 20;

// An open descriptor that closes itself.
struct OpenFile {
  // `own`: a file of the library, never reached through a link.
  OpenFile(const std::string& path, bool own)
      : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (own ? O_NOFOLLOW : 0))) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Copies the open regular file `source` to a new file at `target`.
disk::DiskResult<std::uint64_t> copy_whole(int source, const std::string& target, std::optional<unsigned> mode,
                                           const std::atomic<bool>* cancel) {
  auto created = disk::AtomicFile::create(target, mode);
  if (!created) return created.error();
  disk::AtomicFile& file = *created.value();
  if (auto filled = file.fill_from(source, cancel); !filled) return filled.error();
  if (auto committed = file.commit(); !committed) return committed.error();
  return file.size();
}

std::mutex folder_mutex;
std::string process_folder;

}  // namespace

void set_library_folder(const std::string& folder) {
  const std::lock_guard lock(folder_mutex);
  process_folder = folder;
}

std::string library_folder() {
  const std::lock_guard lock(folder_mutex);
  return process_folder;
}

bool is_library_id(std::string_view id) {
  if (id.empty() || id.size() > kMostIdChars) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-'; });
}

bool clones_between(const std::string& from, const std::string& into) {
  struct stat a {};
  struct stat b {};
  if (::stat(from.c_str(), &a) != 0 || ::stat(into.c_str(), &b) != 0 || a.st_dev != b.st_dev) return false;
  const int source = ::open(from.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (source < 0) return false;
  const int target = ::open(into.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  bool cloned = false;
  if (target >= 0) {
    const std::string block(4096, 'v');
    cloned = ::pwrite(source, block.data(), block.size(), 0) == static_cast<ssize_t>(block.size()) &&
             ::ioctl(target, FICLONE, source) == 0;
    ::close(target);
  }
  ::close(source);
  return cloned;
}

std::uint64_t room_margin(std::uint64_t total) { return std::max(kLeastMargin, total / 20); }

disk::DiskResult<DiskRoom> room_at(const std::string& path) {
  struct statvfs facts {};
  if (::statvfs(path.c_str(), &facts) != 0) return disk::disk_error(errno, "cannot ask the room on " + path);
  DiskRoom room;
  room.available = static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
  room.total = static_cast<std::uint64_t>(facts.f_blocks) * facts.f_frsize;
  room.margin = room_margin(room.total);
  return room;
}

std::string Library::path_of(std::string_view id) const {
  return (std::filesystem::path(folder_) / (std::string(id) + std::string(kSuffix))).string();
}

disk::DiskResult<Done> Library::make_folder() const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return disk::disk_error(ec.value(), "cannot make the folder " + folder_);
  // Kept to this user where the file system keeps permissions at all.
  ::chmod(folder_.c_str(), 0700);
  return Done{};
}

disk::DiskResult<std::uint64_t> Library::keep(const std::string& source, std::string_view id,
                                              const std::atomic<bool>* cancel, std::optional<DiskRoom>* room,
                                              bool room_asked) const {
  if (!is_library_id(id)) return disk::disk_error(EINVAL, "not a library id");
  if (auto made = make_folder(); !made) return made.error();
  const OpenFile from(source, false);
  if (from.fd < 0) return disk::disk_error(errno, "cannot read " + source);
  struct stat facts {};
  if (::fstat(from.fd, &facts) != 0) return disk::disk_error(errno, "cannot read " + source);
  if (!S_ISREG(facts.st_mode)) return disk::disk_error(EINVAL, source + " is not a regular file");
  if (!room_asked) {
    auto asked = room_at(folder_);
    if (!asked) return asked.error();
    if (room) *room = asked.value();
    // A file of the same id is replaced: its room comes back once the new one is in place.
    const auto size = static_cast<std::uint64_t>(facts.st_size);
    if (!asked.value().holds(size)) {
      return disk::disk_error(ENOSPC, "the disk of the library cannot hold " + std::to_string(size) + " more bytes");
    }
  }
  return copy_whole(from.fd, path_of(id), 0600, cancel);
}

disk::DiskResult<std::uint64_t> Library::copy_out(std::string_view id, const std::string& target) const {
  if (!is_library_id(id)) return disk::disk_error(EINVAL, "not a library id");
  const OpenFile from(path_of(id), true);
  if (from.fd < 0) return disk::disk_error(errno, "cannot read the library's file");
  return copy_whole(from.fd, target, std::nullopt, nullptr);
}

disk::DiskResult<std::uint64_t> Library::copy_out_around(std::string_view id, const std::string& target,
                                                         std::string_view head, std::uint64_t begin, std::uint64_t end,
                                                         std::string_view tail) const {
  if (!is_library_id(id) || end < begin) return disk::disk_error(EINVAL, "not a library id or range");
  const OpenFile from(path_of(id), true);
  if (from.fd < 0) return disk::disk_error(errno, "cannot read the library's file");
  auto created = disk::AtomicFile::create(target);
  if (!created) return created.error();
  disk::AtomicFile& file = *created.value();
  if (auto written = file.write(head); !written) return written.error();
  std::vector<char> buffer(disk::kOutputBufferBytes);
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
    const ssize_t n = ::pread(from.fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return disk::disk_error(n < 0 ? errno : EIO, "cannot read the library's file");
    if (auto written = file.write({buffer.data(), static_cast<std::size_t>(n)}); !written) return written.error();
    at += static_cast<std::uint64_t>(n);
  }
  if (auto written = file.write(tail); !written) return written.error();
  if (auto committed = file.commit(); !committed) return committed.error();
  return file.size();
}

bool Library::remove(std::string_view id) const {
  if (!is_library_id(id)) return false;
  return ::unlink(path_of(id).c_str()) == 0;
}

std::vector<std::string> Library::ids() const {
  std::vector<std::string> found;
  DIR* folder = ::opendir(folder_.c_str());
  if (folder == nullptr) return found;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name(entry->d_name);
    if (!name.ends_with(kSuffix)) continue;
    const std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (is_library_id(id)) found.emplace_back(id);
  }
  ::closedir(folder);
  return found;
}

}  // namespace velmora::files
