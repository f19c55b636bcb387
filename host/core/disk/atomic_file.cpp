#include "disk/atomic_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::disk {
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

// Where a file goes: the file a link points to, its folder, and the
// permissions the new content takes (an existing file's, or the umask's).
struct Destination {
  fs::path path;
  fs::path folder;
  unsigned mode = 0666;
};

DiskResult<Destination> destination_of(const std::string& target_path) {
  Destination to{fs::path(target_path), {}, 0666};
  std::error_code ec;
  if (fs::is_symlink(to.path, ec)) {
    to.path = fs::weakly_canonical(to.path, ec);
    if (ec) return disk_error(ec.value(), "cannot resolve " + target_path);
  }
  to.folder = to.path.parent_path();
  if (to.folder.empty()) to.folder = ".";
  struct stat info {};
  if (::stat(to.path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return disk_error(EISDIR, target_path + " is not a regular file");
    // Replacing a file needs the right to write it, as writing it in place would.
    if (::access(to.path.c_str(), W_OK) != 0) return disk_error(errno, "cannot write " + target_path);
    to.mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    to.mode = 0666 & ~current_umask();
  } else {
    return disk_error(errno, "cannot write " + target_path);
  }
  return to;
}

std::string temporary_beside(const Destination& to) {
  return (to.folder / ("." + to.path.filename().string() + "." + random_hex16() + ".tmp")).string();
}

// Opens a new file under a temporary name that the journal holds first.
int open_recorded(const std::function<std::string()>& next_name, unsigned mode, std::string& name, JournalEntry& entry,
                  DiskError& error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = next_name();
    auto recorded = JournalEntry::record(name);
    if (!recorded) {
      error = recorded.error();
      name.clear();
      return -1;
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      entry = std::move(recorded).value();
      return fd;
    }
    if (errno != EEXIST) break;
  }
  error = disk_error(errno, "cannot create a file in " + fs::path(name).parent_path().string());
  name.clear();
  return -1;
}

// Gives the new content its permissions. A file system that keeps none
// (FAT through FUSE) refuses: its files take the mount's, as any program's do.
int set_mode(int fd, unsigned mode) {
  if (::fchmod(fd, mode) == 0) return 0;
  return errno == EPERM || errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
}

bool nameless_files_possible() { return ::access("/proc/self/fd", X_OK) == 0; }

// Makes `folder` (and what is missing above it) and keeps it to this user.
DiskResult<Done> private_folder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return disk_error(ec.value(), "cannot make the folder " + folder);
  struct stat facts {};
  if (::lstat(folder.c_str(), &facts) != 0) return disk_error(errno, "cannot read the folder " + folder);
  if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid()) {
    DiskError error = disk_error(EPERM, folder + " is not a folder of this user");
    error.not_private = true;
    return error;
  }
  if ((facts.st_mode & 077) != 0) {
    ::chmod(folder.c_str(), 0700);
    if (::lstat(folder.c_str(), &facts) != 0 || (facts.st_mode & 077) != 0) {
      DiskError error = disk_error(EPERM, "the file system of " + folder + " cannot keep a folder private");
      error.not_private = true;
      return error;
    }
  }
  return Done{};
}

}  // namespace

// The file's writing thread and its two buffers. The job fills one buffer
// while the thread writes the other; a full buffer is handed over once the
// thread is idle again.
struct AtomicFile::Writer {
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

DiskResult<std::unique_ptr<AtomicFile>> AtomicFile::create(const std::string& target_path,
                                                           std::optional<unsigned> mode) {
  auto to = destination_of(target_path);
  if (!to) return to.error();
  std::unique_ptr<AtomicFile> file(new AtomicFile());
  file->mode_ = mode;
  file->target_ = to.value().path.string();
  file->folder_ = to.value().folder.string();

  // A nameless file vanishes by itself if the process dies before the commit;
  // giving it a name later goes through /proc. Without either, a named
  // temporary file beside the target, held by the journal.
  if (nameless_files_possible()) {
    file->fd_ = ::open(file->folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  if (file->fd_ < 0) {
    DiskError error;
    file->fd_ = open_recorded([&] { return temporary_beside(to.value()); }, 0600, file->temp_, file->entry_, error);
    if (file->fd_ < 0) {
      error.detail = "cannot create a file beside " + target_path + " (" + error.detail + ")";
      return error;
    }
  }
  if (auto started = file->open_writer(); !started) return started.error();
  return file;
}

DiskResult<std::unique_ptr<AtomicFile>> AtomicFile::create_private(const std::string& folder) {
  if (auto made = private_folder(folder); !made) return made.error();
  std::unique_ptr<AtomicFile> file(new AtomicFile());
  file->folder_ = folder;
  file->private_ = true;
  if (nameless_files_possible()) file->fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file->fd_ < 0) {
    DiskError error;
    file->fd_ = open_recorded([&] { return (fs::path(folder) / ("staged-" + random_hex16() + ".tmp")).string(); }, 0600,
                              file->temp_, file->entry_, error);
    if (file->fd_ < 0) return error;
  }
  struct stat facts {};
  if (::fstat(file->fd_, &facts) != 0) return disk_error(errno, "cannot read a file in " + folder);
  if ((facts.st_mode & 077) != 0) {
    DiskError error = disk_error(EPERM, "the file system of " + folder + " cannot keep a file private");
    error.not_private = true;
    return error;
  }
  if (auto started = file->open_writer(); !started) return started.error();
  return file;
}

// Once named, the file has the form of the core's replacement files, whose
// leftovers a later write into the folder removes when no process holds them
// locked: this lock, held until the file is closed, keeps a running job's file
// from being taken for a killed writer's.
DiskResult<Done> AtomicFile::open_writer() {
  if (::flock(fd_, LOCK_EX) != 0) return disk_error(errno, "cannot lock a new file in " + folder_);
  writer_ = std::make_unique<Writer>(fd_);
  return Done{};
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  writer_.reset();  // lets the thread finish its write first
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  entry_.remove();
}

DiskResult<Done> AtomicFile::write(std::span<const char> bytes) {
  const int err = writer_ && !completed_ && !filled_ ? writer_->append(bytes) : EBADF;
  if (err == 0) {
    written_ += bytes.size();
    return Done{};
  }
  discard();
  return disk_error(err, "cannot write " + (target_.empty() ? folder_ : target_));
}

DiskResult<Done> AtomicFile::fill_from(int source, const std::atomic<bool>* cancel) {
  const auto fail = [this](int err) {
    discard();
    return disk_error(err, "cannot copy into " + (target_.empty() ? folder_ : target_));
  };
  if (fd_ < 0 || !writer_ || completed_ || filled_ || written_ != 0) return fail(EBADF);
  filled_ = true;
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  struct stat facts {};
  if (::fstat(source, &facts) != 0) return fail(errno);
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  // The writer's thread is idle and never wrote: the copy goes to the file itself.
  set_direct(fd_, false);
  if (size > 0 && ::ioctl(fd_, FICLONE, source) == 0) {
    written_ = size;
    return Done{};
  }
  constexpr std::size_t kStep = 64 << 20;
  std::uint64_t done = 0;
  bool in_kernel = true;
  std::vector<char> buffer;
  while (done < size) {
    if (cancelled()) return fail(ECANCELED);
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, size - done));
    if (in_kernel) {
      auto from = static_cast<off_t>(done);
      auto to = static_cast<off_t>(done);
      const ssize_t n = ::copy_file_range(source, &from, fd_, &to, step, 0);
      if (n > 0) {
        done += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n == 0) return fail(EIO);  // the source got shorter
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail(errno);
      in_kernel = false;
      buffer.resize(kOutputBufferBytes);
    }
    const ssize_t n = ::pread(source, buffer.data(), std::min(buffer.size(), step), static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::pwrite(fd_, buffer.data() + put, static_cast<std::size_t>(n - put),
                                 static_cast<off_t>(done + static_cast<std::uint64_t>(put)));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(errno);
      put += w;
    }
    done += static_cast<std::uint64_t>(n);
  }
  written_ = size;
  return Done{};
}

void AtomicFile::patch(std::uint64_t offset, std::string bytes) { patches_.emplace_back(offset, std::move(bytes)); }

DiskResult<Done> AtomicFile::complete() {
  const auto fail = [this](int err) {
    discard();
    return disk_error(err, "cannot write " + (target_.empty() ? folder_ : target_));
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
  if (::fsync(fd_) != 0) return fail(errno);
  completed_ = true;
  return Done{};
}

DiskResult<Done> AtomicFile::commit() {
  if (target_.empty()) return disk_error(EINVAL, "a private file has no target of its own");
  return place(target_);
}

DiskResult<Done> AtomicFile::place(const std::string& target_path) {
  // A file beside its target is done with after any failure; a private one
  // stays for another try.
  const auto fail = [this](DiskError error) {
    if (!private_) discard();
    return error;
  };
  if (committed_ || fd_ < 0) return disk_error(EBADF, "cannot write " + target_path);
  if (auto completed = complete(); !completed) return completed.error();
  auto found = destination_of(target_path);
  if (!found) return fail(found.error());
  if (mode_) found.value().mode = *mode_;
  const Destination& to = found.value();
  const auto sync_folder = [&] {
    // Make the new name durable; a failure here does not undo the write.
    const int dir = ::open(to.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  };

  if (!private_ && !temp_.empty() && to.folder == fs::path(folder_)) {
    // Already named beside it: one rename.
    if (const int err = set_mode(fd_, to.mode)) return fail(disk_error(err, "cannot write " + target_path));
    if (::rename(temp_.c_str(), to.path.c_str()) != 0) return fail(disk_error(errno, "cannot write " + target_path));
    committed_ = true;
    temp_.clear();
    discard();
    sync_folder();
    return Done{};
  }
  // Content already placed once shares its file with that place: a second
  // place gets a copy of its own.
  if (placed_) return copy_to(to.path.string());

  // Name the file beside the target first: only a rename replaces a file in one step.
  const std::string source = temp_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : temp_;
  std::string name;
  JournalEntry entry;
  for (int attempt = 0; attempt < 16 && name.empty(); ++attempt) {
    const std::string candidate = temporary_beside(to);
    auto recorded = JournalEntry::record(candidate);
    if (!recorded) return fail(recorded.error());
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), temp_.empty() ? AT_SYMLINK_FOLLOW : 0) == 0) {
      name = candidate;
      entry = std::move(recorded).value();
      break;
    }
    const int err = errno;
    if (err == EEXIST) continue;
    // Another file system, or one without links: the content is copied.
    if (private_ && (err == EXDEV || err == EPERM || err == EOPNOTSUPP || err == EMLINK)) {
      return copy_to(to.path.string());
    }
    return fail(disk_error(err, "cannot write " + target_path));
  }
  if (name.empty()) return fail(disk_error(EEXIST, "cannot write " + target_path));
  const auto undo = [&](int err) {
    ::unlink(name.c_str());
    if (private_) ::fchmod(fd_, 0600);
    return fail(disk_error(err, "cannot write " + target_path));
  };
  if (const int err = set_mode(fd_, to.mode)) return undo(err);
  if (::rename(name.c_str(), to.path.c_str()) != 0) return undo(errno);
  entry.remove();
  sync_folder();
  if (private_) {
    placed_ = true;
  } else {
    committed_ = true;
    discard();
  }
  return Done{};
}

DiskResult<Done> AtomicFile::copy_to(const std::string& target) {
  auto created = create(target);
  if (!created) return created.error();
  AtomicFile& copy = *created.value();
  std::vector<char> buffer(kOutputBufferBytes);
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return disk_error(errno, "cannot read the file to copy to " + target);
    }
    if (n == 0) break;
    if (auto written = copy.write({buffer.data(), static_cast<std::size_t>(n)}); !written) return written.error();
    offset += static_cast<std::uint64_t>(n);
  }
  return copy.commit();
}

}  // namespace velmora::disk
