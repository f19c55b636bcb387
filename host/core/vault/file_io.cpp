#include "vault/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>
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
  for (std::size_t i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

constexpr std::size_t kBlock = 4096;  // alignment of direct writes: memory, offset and length

// Switches the page cache off or on for a descriptor's writes; false where the file system cannot.
bool set_direct(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, on ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) == 0;
}

struct AlignedBuffer {
  explicit AlignedBuffer(std::size_t size) : data(static_cast<char*>(std::aligned_alloc(kBlock, size))) {
    if (data == nullptr) throw std::bad_alloc();
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  ~AlignedBuffer() { std::free(data); }
  char* data;
  std::size_t used = 0;
};

}  // namespace

// The output's writing thread and its two buffers. The job fills one buffer
// while the thread writes the other; a full buffer is handed over once the
// thread is idle again.
struct AtomicOutput::Writer {
  Writer(int output_fd) : fd(output_fd), direct(set_direct(output_fd, true)), thread([this] { run(); }) {}
  ~Writer() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }

  // Writes bytes at the end of what is written; by one thread at a time.
  int write_out(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // A file system that took the flag may still refuse the write itself: go through the cache.
        if (errno == EINVAL && direct && set_direct(fd, false)) {
          direct = false;
          continue;
        }
        return errno;
      }
      done += static_cast<std::size_t>(n);
    }
    // Through the cache, start writing to the disk now, so the commit's flush has little left to wait for.
    if (!direct) ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    offset += size;
    return 0;
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return pending >= 0 || stopping; });
      if (pending < 0) return;
      AlignedBuffer& buffer = buffers[pending];
      lock.unlock();
      const int err = write_out(buffer.data, buffer.used);
      lock.lock();
      if (err != 0 && error == 0) error = err;
      pending = -1;
      changed.notify_all();
    }
  }

  // Waits until the thread has written what it was given; its first error, or 0.
  int idle() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return pending < 0; });
    return error;
  }

  int append(std::span<const char> bytes) {
    while (!bytes.empty()) {
      AlignedBuffer& buffer = buffers[filling];
      const std::size_t n = std::min(bytes.size(), kOutputBufferBytes - buffer.used);
      std::memcpy(buffer.data + buffer.used, bytes.data(), n);
      buffer.used += n;
      bytes = bytes.subspan(n);
      if (buffer.used < kOutputBufferBytes) continue;
      if (const int err = idle()) return err;
      {
        std::lock_guard lock(mutex);
        pending = filling;
      }
      changed.notify_all();
      filling ^= 1;
      buffers[filling].used = 0;
    }
    return 0;
  }

  // Writes what is left: whole blocks as before, the last partial block through the cache.
  int finish() {
    if (const int err = idle()) return err;
    AlignedBuffer& buffer = buffers[filling];
    const std::size_t whole = buffer.used / kBlock * kBlock;
    if (const int err = write_out(buffer.data, whole)) return err;
    if (direct && !set_direct(fd, false)) return errno;
    direct = false;
    if (const int err = write_out(buffer.data + whole, buffer.used - whole)) return err;
    buffer.used = 0;
    return 0;
  }

  const int fd;
  bool direct;
  std::uint64_t offset = 0;
  AlignedBuffer buffers[2] = {AlignedBuffer(kOutputBufferBytes), AlignedBuffer(kOutputBufferBytes)};
  int filling = 0;
  std::mutex mutex;
  std::condition_variable changed;
  int pending = -1;  // the buffer handed to the thread, or -1
  bool stopping = false;
  int error = 0;
  std::thread thread;  // last: it starts once everything above is ready
};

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

Outcome<FileIdentity> InputFile::identity() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return io_error(errno, "cannot read " + path_);
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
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
  // Once named, the file has the form of the core's replacement files
  // ("." NAME "." 16 hex digits ".tmp"), whose leftovers a later write into
  // the folder removes when no process holds them locked: this lock, held
  // until the file is closed, keeps a running job's file from being taken
  // for a killed writer's.
  if (::flock(output->fd_, LOCK_EX) != 0) return io_error(errno, "cannot lock the file beside " + target_path);
  output->writer_ = std::make_unique<Writer>(output->fd_);
  return output;
}

AtomicOutput::AtomicOutput(std::string target, std::string folder)
    : target_(std::move(target)), folder_(std::move(folder)) {}

AtomicOutput::~AtomicOutput() { discard(); }

void AtomicOutput::discard() {
  writer_.reset();  // lets the thread finish its write first
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Outcome<Done> AtomicOutput::write(std::span<const char> bytes) {
  const int err = writer_ ? writer_->append(bytes) : EBADF;
  if (err == 0) return Done{};
  discard();
  return io_error(err, "cannot write " + target_);
}

void AtomicOutput::patch(std::uint64_t offset, std::string bytes) { patches_.emplace_back(offset, std::move(bytes)); }

Outcome<Done> AtomicOutput::complete() {
  const auto fail = [this](int err) {
    discard();
    return io_error(err, "cannot write " + target_);
  };
  if (completed_) return Done{};
  if (fd_ < 0 || !writer_) return fail(EBADF);
  if (const int err = writer_->finish()) return fail(err);
  writer_.reset();
  for (const auto& [offset, bytes] : patches_) {
    if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size())) {
      return fail(errno != 0 ? errno : EIO);
    }
  }
  if (::fchmod(fd_, mode_) != 0) return fail(errno);
  if (::fsync(fd_) != 0) return fail(errno);
  completed_ = true;
  return Done{};
}

Outcome<Done> AtomicOutput::commit() {
  const auto fail = [this](int err) {
    discard();
    return io_error(err, "cannot write " + target_);
  };
  if (auto completed = complete(); !completed) return completed.error();
  if (fd_ < 0) return fail(EBADF);
  if (temp_.empty()) {
    // Name the file beside the target first: only a rename replaces a file in one step.
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd_);
    const fs::path target(target_);
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name =
          (fs::path(folder_) / ("." + target.filename().string() + "." + random_suffix() + ".tmp")).string();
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
