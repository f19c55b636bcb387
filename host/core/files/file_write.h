// The write-file operation: raw bytes to a path the user chose this run.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/atomic_file.h"
#include "files/writable_paths.h"
#include "result.h"

namespace velmora::files {

struct WriteFileRequest {
  std::optional<std::string> path_header;     // the path, percent-encoded
  std::optional<std::string> options_header;  // JSON text of an options object
  std::span<const unsigned char> bytes;
};

// Checks the path and replaces the file's content atomically: the bytes go to
// a new file beside the target, are flushed to disk, and the new file is
// renamed over the target, so a failed write leaves the old content intact.
Result<Done> write_file(const WritablePaths& writable, const WriteFileRequest& request);

// The checks of a write that need none of its bytes: the decoded path when
// the path may be written and the options are well formed. A caller that
// streams the bytes makes these checks before reading any of them.
Result<std::string> check_write_target(const WritablePaths& writable, const std::optional<std::string>& path_header,
                                       const std::optional<std::string>& options_header);

// A replacement of a file's content in progress, for bytes that arrive in
// pieces. Regular files: the pieces go to the core's atomic writer
// (disk/atomic_file.h), a new file beside the target that commit() flushes
// and renames over the target. Other targets (devices,
// pipes) cannot be renamed over: their bytes are kept until commit() and
// written in place then. Until commit() succeeds the target is untouched;
// dropping an uncommitted replacement removes the new file.
class FileReplacement {
 public:
  // Opens the new file (checking, as a plain open would, that the target may
  // be written); no byte of the target changes.
  static Result<std::unique_ptr<FileReplacement>> begin(const std::string& path);

  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Result<Done> append(std::span<const unsigned char> bytes);
  Result<Done> commit();
  // Gives up an uncommitted replacement: the new file is removed.
  void abandon();
  // The replaced content stays open past the rename, so the rename does not
  // wait for its blocks to be freed; this lets go of it. The destructor does
  // it too; callers that answer someone first call this afterwards.
  void release_replaced();

 private:
  FileReplacement(std::string shown, std::string target);
  std::string fail(const disk::DiskError& error);  // abandons, and returns the write error's text

  enum class State { kOpen, kCommitted, kAbandoned };

  std::string shown_;                       // the path as the caller named it, for error texts
  std::string target_;                      // the file that gets replaced (a link's target)
  std::unique_ptr<disk::AtomicFile> file_;  // the new content; none when writing in place
  int replaced_fd_ = -1;
  std::vector<unsigned char> in_place_;  // bytes held for a target written in place
  State state_ = State::kOpen;
};

// The low-level replacement on its own (no permission check), for callers
// that have already checked the path.
Result<Done> replace_file_contents(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace velmora::files
