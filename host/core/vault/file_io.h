// The files a job reads and writes. An output is built in a file of its own
// beside the target and takes the target's name only once it is complete and
// on disk; dropped before that, it leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vault/outcome.h"

namespace velmora::vault {

// Tells one state of a file from another without reading it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

class InputFile {
 public:
  static Outcome<InputFile> open(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  ~InputFile();

  std::uint64_t size() const { return size_; }
  // The file as it is now (not as it was when opened).
  Outcome<FileIdentity> identity() const;
  // Fills `into` from the current position; fewer bytes only at the end of the file.
  Outcome<std::size_t> read(std::span<char> into);
  Outcome<Done> seek(std::uint64_t offset);

 private:
  InputFile(int fd, std::uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
  int fd_;
  std::uint64_t size_;
  std::string path_;
};

// Writes go through two aligned buffers of kOutputBufferBytes: while a
// thread of the output writes one to disk, the job fills the other. Where the
// file system allows, full buffers bypass the page cache (O_DIRECT): on this
// kind of machine filling fresh cache pages costs more than the disk, and a
// large output would otherwise push the rest of the desktop out of memory.
inline constexpr std::size_t kOutputBufferBytes = 4 << 20;

class AtomicOutput {
 public:
  // Opens the new, still nameless file in the target's folder. A target that
  // is a link is written through to the file it points to.
  static Outcome<std::unique_ptr<AtomicOutput>> create(const std::string& target);
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();

  Outcome<Done> write(std::span<const char> bytes);
  // Replaces bytes already given to write(), at the commit.
  void patch(std::uint64_t offset, std::string bytes);
  // Flushes the file to disk with its final bytes and permissions; it stays
  // nameless (or under its locked temporary name) until commit(), so a caller
  // can still drop it then and leave nothing behind.
  Outcome<Done> complete();
  // Completes the file if it is not yet and gives it the target's name (an
  // existing target is replaced whole, keeping its permissions).
  Outcome<Done> commit();

 private:
  struct Writer;
  AtomicOutput(std::string target, std::string folder);
  void discard();

  std::string target_;
  std::string folder_;
  std::string temp_;  // empty while the file is nameless
  int fd_ = -1;
  unsigned mode_ = 0666;
  std::unique_ptr<Writer> writer_;
  std::vector<std::pair<std::uint64_t, std::string>> patches_;
  bool completed_ = false;
  bool committed_ = false;
};

}  // namespace velmora::vault
