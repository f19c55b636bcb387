#include "embed/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "embed/percent_decode.h"

namespace velmora::embed {
namespace {

// Writes run on worker threads: the reason comes from the thread-safe lookup, not strerror's buffer.
std::string reason(int err) { return std::generic_category().message(err); }

std::string open_error(const std::string& path, int err) {
  return "failed to open file at path: " + path + " with error: " + reason(err);
}

std::string write_error(const std::string& path, int err) {
  return "failed to write bytes to file at path: " + path + " with error: " + reason(err);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int write_all(int fd, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Devices, pipes and the like cannot be replaced by a rename; they are
// written in place, as any program writing to them would.
Result<Done> write_in_place(const std::string& shown, const std::string& target, std::span<const unsigned char> bytes) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Error{open_error(shown, errno)};
  if (const int err = write_all(fd.get(), bytes)) return Error{write_error(shown, err)};
  if (::close(fd.release()) != 0) return Error{write_error(shown, errno)};
  return Done{};
}

std::string temp_name_beside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return (target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp")).string();
}

}  // namespace

Result<Done> replace_file_contents(const std::string& path, std::span<const unsigned char> bytes) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::error_code ec;
  // Writing through a link writes the file it points to, not the link.
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return Error{open_error(path, ec.value())};
  }

  mode_t mode = 0666;  // narrowed by the umask when the file is new
  bool existing = false;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    existing = true;
    // Opening for writing checks permission the way a plain open would.
    Fd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (probe.get() < 0) return Error{open_error(path, errno)};
    if (!S_ISREG(info.st_mode)) return write_in_place(path, target.string(), bytes);
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Error{open_error(path, errno)};
  }

  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 16 && raw_fd < 0; ++attempt) {
    temp = temp_name_beside(target);
    raw_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (raw_fd < 0 && errno != EEXIST) break;
  }
  if (raw_fd < 0) return Error{open_error(path, errno)};
  Fd fd(raw_fd);
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return Error{write_error(path, err)};
  };
  if (existing && ::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (const int err = write_all(fd.get(), bytes)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; a failure here does not undo the write.
  Fd dir(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return Done{};
}

Result<Done> write_file(const WritablePaths& writable, const WriteFileRequest& request) {
  if (!request.path_header) return Error{"missing file path"};
  const std::string path = percent_decode(*request.path_header);
  if (!is_valid_utf8(path)) return Error{"path is not a valid UTF-8"};
  if (request.options_header && !request.options_header->empty()) {
    const auto options = nlohmann::json::parse(*request.options_header, nullptr, false);
    if (options.is_discarded() || !options.is_object()) return Error{"invalid write options: expected a JSON object"};
  }
  if (!writable.contains(path)) return Error{"forbidden path: " + path};
  return replace_file_contents(path, request.bytes);
}

}  // namespace velmora::embed
