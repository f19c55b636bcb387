#include "vault/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include <openssl/rand.h>

namespace velmora::vault {
namespace {

namespace fs = std::filesystem;

// The process's umask, read without changing it (umask(2) would race with other threads).
unsigned current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

std::string random_suffix() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "0000000000000000";
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

}  // namespace

Outcome<InputFile> InputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return io_error(errno, "cannot open " + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int err = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(fd);
    return io_error(err, path + " is not a readable regular file");
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return InputFile(fd, static_cast<std::uint64_t>(info.st_size), path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Outcome<std::size_t> InputFile::read(std::span<char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno, "cannot read " + path_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Outcome<Done> InputFile::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return io_error(errno, "cannot read " + path_);
  return Done{};
}

Outcome<std::unique_ptr<AtomicOutput>> AtomicOutput::create(const std::string& target_path) {
  fs::path target(target_path);
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return io_error(ec.value(), "cannot resolve " + target_path);
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::unique_ptr<AtomicOutput> output(new AtomicOutput(target.string(), folder.string()));

  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return io_error(EISDIR, target_path + " is not a regular file");
    // Replacing a file needs the right to write it, as writing it in place would.
    if (::access(target.c_str(), W_OK) != 0) return io_error(errno, "cannot write " + target_path);
    output->mode_ = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    output->mode_ = 0666 & ~current_umask();
  } else {
    return io_error(errno, "cannot write " + target_path);
  }

  // A nameless file vanishes by itself if the process dies before the commit;
  // giving it a name later goes through /proc. Without either, a named
  // temporary file beside the target is the fallback.
  if (::access("/proc/self/fd", X_OK) == 0) {
    output->fd_ = ::open(output->folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  }
  for (int attempt = 0; output->fd_ < 0 && attempt < 16; ++attempt) {
    output->temp_ = (folder / ("." + target.filename().string() + "." + random_suffix() + ".tmp")).string();
    output->fd_ = ::open(output->temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (output->fd_ < 0 && errno != EEXIST) break;
  }
  if (output->fd_ < 0) {
    const int err = errno;
    output->temp_.clear();
    return io_error(err, "cannot create a file beside " + target_path);
  }
  return output;
}

AtomicOutput::~AtomicOutput() { discard(); }

void AtomicOutput::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Outcome<Done> AtomicOutput::write(std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      discard();
      return io_error(err, "cannot write " + target_);
    }
    done += static_cast<std::size_t>(n);
  }
  // Start writing these bytes to the disk now, so the commit's flush has little left to wait for.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
  written_ += bytes.size();
  return Done{};
}

Outcome<Done> AtomicOutput::write_at(std::uint64_t offset, std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      discard();
      return io_error(err, "cannot write " + target_);
    }
    done += static_cast<std::size_t>(n);
  }
  return Done{};
}

Outcome<Done> AtomicOutput::commit() {
  const auto fail = [this](int err) {
    discard();
    return io_error(err, "cannot write " + target_);
  };
  if (fd_ < 0) return fail(EBADF);
  if (::fchmod(fd_, mode_) != 0) return fail(errno);
  if (::fsync(fd_) != 0) return fail(errno);
  if (temp_.empty()) {
    // Name the file beside the target first: only a rename replaces a file in one step.
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd_);
    const fs::path target(target_);
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name = (fs::path(folder_) / ("." + target.filename().string() + "." + random_suffix() + ".tmp")).string();
      if (::linkat(AT_FDCWD, by_fd.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = name;
        break;
      }
      if (errno != EEXIST) return fail(errno);
    }
    if (temp_.empty()) return fail(EEXIST);
  }
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  committed_ = true;
  temp_.clear();
  // Make the new name durable; a failure here does not undo the write.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Done{};
}

}  // namespace velmora::vault
