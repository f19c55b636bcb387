// How the disk layer reports failure: the system's error number and what was
// being done, one type for every writer of the core (the file write, the
// vault jobs, the settings), which each word it in their own terms.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace velmora::disk {

struct DiskError {
  int code = 0;        // errno
  std::string detail;  // what was being done, and the system's reason
  // The file system could not give a file only this user can read: nothing
  // was written.
  bool not_private = false;
};

template <class T>
using DiskResult = velmora::Result<T, DiskError>;
using velmora::Done;

// A failure named after errno; the reason comes from the thread-safe lookup.
DiskError disk_error(int err, std::string_view what);

// Whether the error is a full disk or quota.
inline bool is_full(const DiskError& error) { return error.code == 28 /* ENOSPC */ || error.code == 122 /* EDQUOT */; }

}  // namespace velmora::disk
