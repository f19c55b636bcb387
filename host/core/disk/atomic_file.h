// The core's one atomic writer. A file is built under no name (O_TMPFILE) or
// under a temporary one written down in the journal first, flushed, and only
// then takes its target's name by a rename, replacing any file there whole:
// a failure or a crash at any point leaves the target as it was and no file
// of ours behind.
//
// Two kinds: beside its target (create), for a file whose destination is
// known; or private (create_private), in a folder of the profile only this
// user can enter, for content that must not be seen anywhere before it is
// checked (a recovered file before its tag verifies) and may be placed later,
// at a path not known yet, and placed again if placing failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "disk/disk_error.h"
#include "disk/journal.h"

namespace velmora::disk {

// Writes go through two aligned buffers of kOutputBufferBytes: while a
// thread of the file writes one to disk, the caller fills the other. Where the
// file system allows, full buffers bypass the page cache (O_DIRECT): on this
// kind of machine filling fresh cache pages costs more than the disk, and a
// large output would otherwise push the rest of the desktop out of memory.
inline constexpr std::size_t kOutputBufferBytes = 4 << 20;

class AtomicFile {
 public:
  // Opens the new, still nameless file in the target's folder (a named one
  // where the file system has no nameless files). A target that is a link is
  // written through to the file it points to; an existing target must be
  // writable, as writing it in place would need.
  // `mode`, when given, is the new content's permissions whatever the umask
  // or an existing target's (a file of the profile only this user may read).
  static DiskResult<std::unique_ptr<AtomicFile>> create(const std::string& target,
                                                        std::optional<unsigned> mode = std::nullopt);
  // Opens a file only this user can read in `folder`, which is made (0700)
  // if missing. Refused with not_private, before any byte, where the file
  // system cannot keep the folder and the file to this user.
  static DiskResult<std::unique_ptr<AtomicFile>> create_private(const std::string& folder);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // An uncommitted file goes, and with it its temporary name and journal entry.
  ~AtomicFile();

  DiskResult<Done> write(std::span<const char> bytes);
  // Takes the whole content of the open file `source` as the new file's,
  // before any write(): shared blocks (a reflink) where the file system
  // clones, else a copy inside the kernel, else through a buffer.
  // `cancel`, when given and set, ends the copy with ECANCELED. No write()
  // follows.
  DiskResult<Done> fill_from(int source, const std::atomic<bool>* cancel = nullptr);
  // Replaces bytes already given to write(), at complete().
  void patch(std::uint64_t offset, std::string bytes);
  // Flushes the file to disk with its final bytes; it stays nameless (or
  // under its temporary name) until commit() or place(), so a caller can
  // still drop it then and leave nothing behind.
  DiskResult<Done> complete();
  // Completes the file if it is not yet and gives it the target's name.
  DiskResult<Done> commit();
  // Completes the file and puts its content at `target` (an existing file is
  // replaced whole, keeping its permissions): a link and a rename where the
  // target's folder is on this file's file system, else a copy through a new
  // file beside the target. A private file stays, so a failed place() can be
  // tried again, at the same or another path.
  DiskResult<Done> place(const std::string& target);
  std::uint64_t size() const { return written_; }

 private:
  struct Writer;
  AtomicFile() = default;
  DiskResult<Done> open_writer();
  DiskResult<Done> copy_to(const std::string& target);
  void discard();

  std::string target_;  // beside: the target; private: empty
  std::string folder_;
  std::string temp_;  // empty while the file is nameless
  JournalEntry entry_;
  int fd_ = -1;
  bool private_ = false;
  std::unique_ptr<Writer> writer_;
  std::vector<std::pair<std::uint64_t, std::string>> patches_;
  std::uint64_t written_ = 0;
  std::optional<unsigned> mode_;  // the new content's permissions, when fixed
  bool filled_ = false;           // its content came whole from fill_from()
  bool completed_ = false;
  bool committed_ = false;
  bool placed_ = false;  // a private file whose content is at a target already
};

}  // namespace velmora::disk
