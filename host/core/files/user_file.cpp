#include "files/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

#include "embed/content_type.h"

namespace velmora::files {
namespace {

std::string media_type_of(const std::string& name) {
  const std::string_view type = embed::content_type_for(name);
  // The served-file table falls back to a generic type; a File the browser
  // makes for an unknown name has none.
  if (type == "application/octet-stream") return "";
  return std::string(type.substr(0, type.find(';')));
}

}  // namespace

Result<UserFile> check_user_file(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return Error{"missing"};
  struct stat facts {};
  if (::stat(absolute.c_str(), &facts) != 0) return Error{errno == EACCES ? "unreadable" : "missing"};
  if (S_ISDIR(facts.st_mode)) return Error{"folder"};
  if (!S_ISREG(facts.st_mode)) return Error{"not-a-file"};
  if (::access(absolute.c_str(), R_OK) != 0) return Error{"unreadable"};
  UserFile file;
  file.path = absolute.lexically_normal().string();
  file.name = absolute.filename().string();
  file.size = static_cast<std::uint64_t>(facts.st_size);
  file.type = media_type_of(file.name);
  file.last_modified_ms = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
  return file;
}

namespace {

// A regular file open for reading, closed when it goes.
class OpenRegularFile {
 public:
  OpenRegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  OpenRegularFile(OpenRegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  OpenRegularFile(const OpenRegularFile&) = delete;
  OpenRegularFile& operator=(const OpenRegularFile&) = delete;
  OpenRegularFile& operator=(OpenRegularFile&&) = delete;
  ~OpenRegularFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

// "missing" when nothing is at `path`, "unreadable" for anything but a
// regular file this process can read.
Result<OpenRegularFile> open_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{errno == ENOENT ? "missing" : "unreadable"};
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(fd);
    return Error{"unreadable"};
  }
  return OpenRegularFile(fd, static_cast<std::uint64_t>(facts.st_size));
}

}  // namespace

Result<std::string> read_user_file(const std::string& path, std::uint64_t limit) {
  auto file = open_regular_file(path);
  if (!file) return Error{file.error()};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(file.value().size(), limit)));
  char piece[1 << 16];
  while (bytes.size() < limit) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, limit - bytes.size()));
    const ssize_t got = ::read(file.value().fd(), piece, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{"unreadable"};
    }
    if (got == 0) break;
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  return bytes;
}

Result<std::string> read_user_file_range(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  auto file = open_regular_file(path);
  if (!file) return Error{file.error()};
  const auto size = file.value().size();
  if (offset > size || length > size - offset) return Error{"out-of-range"};
  // Read straight into the answer: a range may be most of a large file.
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(file.value().fd(), bytes.data() + done, static_cast<std::size_t>(length - done),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Error{got == 0 ? "out-of-range" : "unreadable"};
    done += static_cast<std::uint64_t>(got);
  }
  return bytes;
}

}  // namespace velmora::files
