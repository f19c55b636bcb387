#include "files/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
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

  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    // Opening for writing checks permission the way a plain open would.
    Fd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (probe.get() < 0) return Error{open_error(path, errno)};
    // Devices, pipes and the like cannot be replaced by a rename; they are
    // written in place, as any program writing to them would.
    if (!S_ISREG(info.st_mode)) return replacement;
    replacement->replaced_fd_ = probe.release();
  } else if (errno != ENOENT) {
    return Error{open_error(path, errno)};
  }

  // Leftovers of writers killed in this folder by older versions, which
  // kept no journal, go first.
  remove_stale_replacements(target.parent_path().string());
  auto file = disk::AtomicFile::create(target.string());
  if (!file) return Error{open_error(path, file.error().code)};
  replacement->file_ = std::move(file).value();
  return replacement;
}

std::string FileReplacement::fail(const disk::DiskError& error) {
  abandon();
  return write_error(shown_, error.code);
}

Result<Done> FileReplacement::append(std::span<const unsigned char> bytes) {
  if (state_ != State::kOpen) return Error{write_error(shown_, EBADF)};
  if (!file_) {
    try {
      in_place_.insert(in_place_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      return Error{write_error(shown_, ENOMEM)};
    }
    return Done{};
  }
  if (auto written = file_->write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}); !written) {
    return Error{fail(written.error())};
  }
  return Done{};
}

Result<Done> FileReplacement::commit() {
  if (state_ != State::kOpen) return Error{write_error(shown_, EBADF)};
  if (!file_) {
    Fd fd(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return Error{open_error(shown_, errno)};
    if (const int err = write_all(fd.get(), in_place_)) return Error{write_error(shown_, err)};
    if (::close(fd.release()) != 0) return Error{write_error(shown_, errno)};
    state_ = State::kCommitted;
    return Done{};
  }
  if (auto committed = file_->commit(); !committed) return Error{fail(committed.error())};
  state_ = State::kCommitted;
  file_.reset();
  return Done{};
}

void FileReplacement::abandon() {
  if (state_ != State::kOpen) return;
  state_ = State::kAbandoned;
  file_.reset();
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
