// What the host checks before it accepts a file the user named: a regular
// file it can read. Folders, missing and unreadable files are refused with a
// stable code the page (or the command line) words for the user.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "result.h"

namespace velmora::files {

struct UserFile {
  std::string path;  // absolute
  std::string name;  // the base name, as the page shows it
  std::uint64_t size = 0;
  std::string type;  // media type from the name, "" when unknown
  // Milliseconds since 1970, as a browser's File gives them (lastModified).
  std::int64_t last_modified_ms = 0;
};

// Error codes: "missing", "folder", "not-a-file", "unreadable".
Result<UserFile> check_user_file(const std::string& path);

// Reads the file, its first `limit` bytes at most; fails with "unreadable"
// (or "missing").
Result<std::string> read_user_file(const std::string& path,
                                   std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Reads exactly `length` bytes from `offset`; fails with "out-of-range" when
// the file does not hold them (it changed since the range was learnt), before
// any memory is taken for them.
Result<std::string> read_user_file_range(const std::string& path, std::uint64_t offset, std::uint64_t length);

}  // namespace velmora::files
