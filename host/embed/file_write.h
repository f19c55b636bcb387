// The write-file operation: raw bytes to a path the user chose this run.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "embed/result.h"
#include "embed/writable_paths.h"

namespace velmora::embed {

struct WriteFileRequest {
  std::optional<std::string> path_header;     // the path, percent-encoded
  std::optional<std::string> options_header;  // JSON text of an options object
  std::span<const unsigned char> bytes;
};

// Checks the path and replaces the file's content atomically: the bytes go to
// a new file beside the target, are flushed to disk, and the new file is
// renamed over the target, so a failed write leaves the old content intact.
Result<Done> write_file(const WritablePaths& writable, const WriteFileRequest& request);

// The low-level replacement on its own (no permission check), for callers
// that have already checked the path.
Result<Done> replace_file_contents(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace velmora::embed
