// The files a job reads, and the writer of what it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "disk/atomic_file.h"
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

// The atomic writer every output of a job goes through (disk/atomic_file.h).
using disk::AtomicFile;

}  // namespace velmora::vault
