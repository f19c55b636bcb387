#include "files/file_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "embed/percent_decode.h"
#include "files/replacement_leftovers.h"

namespace velmora::files {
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

bool locked_under_its_name(int fd, const std::string& path) {
  // Held by someone else: a cleaner that is removing it. (Where the file
  // system has no locks, the file stays unlocked and is never taken as stale
  // either: the cleaner cannot lock it.)
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

std::string temp_name_beside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return (target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp")).string();
}

}  // namespace

FileReplacement::FileReplacement(std::string shown, std::string target)
    : shown_(std::move(shown)), target_(std::move(target)) {}

FileReplacement::~FileReplacement() {
  abandon();
  release_replaced();
}

Result<std::unique_ptr<FileReplacement>> FileReplacement::begin(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::error_code ec;
  // Writing through a link writes the file it points to, not the link.
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return Error{open_error(path, ec.value())};
  }
  std::unique_ptr<FileReplacement> replacement(new FileReplacement(path, target.string()));

  mode_t mode = 0666;  // narrowed by the umask when the file is new
  bool existing = false;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    existing = true;
    // Opening for writing checks permission the way a plain open would.
    Fd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (probe.get() < 0) return Error{open_error(path, errno)};
    // Devices, pipes and the like cannot be replaced by a rename; they are
    // written in place, as any program writing to them would.
    if (!S_ISREG(info.st_mode)) return replacement;
    mode = info.st_mode & 07777;
    replacement->replaced_fd_ = probe.release();
  } else if (errno != ENOENT) {
    return Error{open_error(path, errno)};
  }

  // Leftovers of writers killed in this folder go first.
  remove_stale_replacements(target.parent_path().string());
  int raw_fd = -1;
  for (int attempt = 0; attempt < 16 && raw_fd < 0; ++attempt) {
    replacement->temp_ = temp_name_beside(target);
    raw_fd = ::open(replacement->temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (raw_fd < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    // The lock marks the new file as in use until this replacement ends. A
    // cleaner that found it unlocked before then has removed it: start over.
    if (!locked_under_its_name(raw_fd, replacement->temp_)) {
      ::close(std::exchange(raw_fd, -1));
      errno = EEXIST;
    }
  }
  if (raw_fd < 0) {
    const int err = errno;
    replacement->temp_.clear();  // never created: nothing to remove
    return Error{open_error(path, err)};
  }
  replacement->fd_ = raw_fd;
  if (existing && ::fchmod(raw_fd, mode) != 0) return Error{replacement->fail(errno)};
  return replacement;
}

std::string FileReplacement::fail(int err) {
  abandon();
  return write_error(shown_, err);
}

Result<Done> FileReplacement::append(std::span<const unsigned char> bytes) {
  if (state_ != State::kOpen) return Error{write_error(shown_, EBADF)};
  if (temp_.empty()) {
    try {
      in_place_.insert(in_place_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      return Error{write_error(shown_, ENOMEM)};
    }
    return Done{};
  }
  if (const int err = write_all(fd_, bytes)) return Error{fail(err)};
#ifdef __linux__
  // Start writing these bytes to the disk now, so commit()'s flush has little left to wait for.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
#endif
  written_ += bytes.size();
  return Done{};
}

Result<Done> FileReplacement::commit() {
  if (state_ != State::kOpen) return Error{write_error(shown_, EBADF)};
  if (temp_.empty()) {
    Fd fd(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return Error{open_error(shown_, errno)};
    if (const int err = write_all(fd.get(), in_place_)) return Error{write_error(shown_, err)};
    if (::close(fd.release()) != 0) return Error{write_error(shown_, errno)};
    state_ = State::kCommitted;
    return Done{};
  }
  if (::fsync(fd_) != 0) return Error{fail(errno)};
  // Still open, so still locked: no cleaner takes the new file before the rename.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Error{fail(errno)};
  state_ = State::kCommitted;
  ::close(std::exchange(fd_, -1));  // the bytes are on disk already (fsync)

  // Make the rename itself durable; a failure here does not undo the write.
  const auto folder = std::filesystem::path(target_).parent_path();
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return Done{};
}

void FileReplacement::abandon() {
  if (state_ != State::kOpen) return;
  state_ = State::kAbandoned;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) ::unlink(temp_.c_str());
  in_place_ = {};
}

void FileReplacement::release_replaced() {
  if (replaced_fd_ >= 0) ::close(std::exchange(replaced_fd_, -1));
}

Result<Done> replace_file_contents(const std::string& path, std::span<const unsigned char> bytes) {
  auto replacement = FileReplacement::begin(path);
  if (!replacement) return Error{replacement.error()};
  auto& file = *replacement.value();
  if (auto appended = file.append(bytes); !appended) return appended;
  return file.commit();
}

Result<std::string> check_write_target(const WritablePaths& writable, const std::optional<std::string>& path_header,
                                       const std::optional<std::string>& options_header) {
  if (!path_header) return Error{"missing file path"};
  std::string path = embed::percent_decode(*path_header);
  if (!embed::is_valid_utf8(path)) return Error{"path is not a valid UTF-8"};
  if (options_header && !options_header->empty()) {
    const auto options = nlohmann::json::parse(*options_header, nullptr, false);
    if (options.is_discarded() || !options.is_object()) return Error{"invalid write options: expected a JSON object"};
  }
  if (!writable.contains(path)) return Error{"forbidden path: " + path};
  // The path opened is the path checked: its normal form. The raw one may
  // differ ("<dir>/link/../name" leaves <dir> when link is a symbolic link).
  return WritablePaths::normal_form(path);
}

Result<Done> write_file(const WritablePaths& writable, const WriteFileRequest& request) {
  const auto path = check_write_target(writable, request.path_header, request.options_header);
  if (!path) return Error{path.error()};
  return replace_file_contents(path.value(), request.bytes);
}

}  // namespace velmora::files
