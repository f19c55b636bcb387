// The library's own files: a kept vault whose ciphertext is too large to live
// in the page's store is a file of the profile, <folder>/<id>.vault (0600 in
// a 0700 folder), written by the host from a .vault already on disk and read
// back by the host when it is opened or exported. The page names one only by
// the vault's id, which is checked here: a fixed alphabet, never a path.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk_error.h"

namespace velmora::files {

// Whether `id` may name a library file: 1 to 64 of [0-9a-z-] (what the app's
// own ids are made of, lower case so no two ids meet on a file system that
// ignores case). Anything else (a path, "..", an empty text) is refused, and
// a vault with such an id is kept by the page's store as before.
bool is_library_id(std::string_view id);

// The profile's library folder, for the whole process; empty until set at start.
void set_library_folder(const std::string& folder);
std::string library_folder();

// Room on a disk: what an unprivileged writer may still use and how much the
// library leaves free.
struct DiskRoom {
  std::uint64_t available = 0;  // statvfs: f_bavail × f_frsize
  std::uint64_t total = 0;      // f_blocks × f_frsize
  std::uint64_t margin = 0;     // room_margin(total)
  // Whether `size` more bytes leave the margin free.
  bool holds(std::uint64_t size) const { return available >= margin && available - margin >= size; }
};

// What the library leaves free on its disk: 5 % of it, and at least 256 MiB.
std::uint64_t room_margin(std::uint64_t total);

// The room on the disk that holds `path` (a folder that exists).
disk::DiskResult<DiskRoom> room_at(const std::string& path);

// Whether a file in `from` can be cloned into `into` (one file system that
// shares blocks: a reflink costs no copy). Tries it on a small nameless file.
bool clones_between(const std::string& from, const std::string& into);

class Library {
 public:
  explicit Library(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }

  // The file of `id` (is_library_id checked by the caller).
  std::string path_of(std::string_view id) const;

  // Makes `source` (a .vault on disk) the file of `id`, replacing any file it
  // had, through the atomic writer: a reflink where the disk clones, else a
  // copy. Refused with ENOSPC before any byte when the profile's disk cannot
  // hold it and keep its margin; `room` then says what it had. With
  // `room_asked`, the caller has asked already.
  disk::DiskResult<std::uint64_t> keep(const std::string& source, std::string_view id,
                                       const std::atomic<bool>* cancel = nullptr,
                                       std::optional<DiskRoom>* room = nullptr, bool room_asked = false) const;

  // Copies the file of `id` to `target` (a path the user chose), whole or not at all.
  disk::DiskResult<std::uint64_t> copy_out(std::string_view id, const std::string& target) const;
  // Writes `head`, the bytes [begin, end) of the file of `id`, then `tail` to
  // `target`, whole or not at all: a .vault whose members are the record's
  // as they are now, around the ciphertext's text the file holds.
  disk::DiskResult<std::uint64_t> copy_out_around(std::string_view id, const std::string& target, std::string_view head,
                                                  std::uint64_t begin, std::uint64_t end, std::string_view tail) const;

  // Removes the file of `id`; true when it was there.
  bool remove(std::string_view id) const;

  // The ids of every library file, in no particular order; names that are
  // not ours are left out.
  std::vector<std::string> ids() const;

 private:
  disk::DiskResult<Done> make_folder() const;
  std::string folder_;
};

}  // namespace velmora::files
