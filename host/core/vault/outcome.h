// What a vault job reports instead of throwing: a value, or a failure with a
// stable code the page translates and a detail text for logs and tools.
#pragma once

#include <string>
#include <string_view>

#include "disk/disk_error.h"
#include "result.h"

namespace velmora::vault {

enum class Failure {
  kBadRequest,     // the caller's arguments cannot describe a job (unknown key length, ...)
  kNotJson,        // the file is not JSON text
  kTruncated,      // the JSON text ends before the document does
  kNotAVault,      // JSON, but not a vault this reader takes (format marker, shape, limits)
  kExpired,        // the expiry moment has passed
  kExhausted,      // the open limit is reached
  kDamaged,        // salt, nonce or key length cannot be used
  kWrongPassword,  // the tag does not verify: wrong password or altered bytes
  kCancelled,      // the caller asked the job to stop
  kNoSpace,        // the disk or quota is full
  kNotPrivate,     // no file only this user can read could be made: nothing was decrypted
  kIo,             // any other read or write failure
};

// The code as the page knows it: "wrong-password", "expired", ...
std::string_view failure_code(Failure failure);

struct VaultError {
  Failure failure;
  std::string detail;
};

template <class T>
using Outcome = velmora::Result<T, VaultError>;
using velmora::Done;

// An I/O failure named after errno: a full disk or quota gets its own code.
VaultError io_error(int err, std::string_view what);
// The same for the disk layer's failures.
VaultError from_disk(const disk::DiskError& error);

}  // namespace velmora::vault
