#include "vault/outcome.h"

#include <cerrno>
#include <system_error>

namespace velmora::vault {

std::string_view failure_code(Failure failure) {
  switch (failure) {
    case Failure::kBadRequest:
      return "bad-request";
    case Failure::kNotJson:
      return "not-json";
    case Failure::kTruncated:
      return "truncated";
    case Failure::kNotAVault:
      return "not-a-vault";
    case Failure::kExpired:
      return "expired";
    case Failure::kExhausted:
      return "exhausted";
    case Failure::kDamaged:
      return "damaged";
    case Failure::kWrongPassword:
      return "wrong-password";
    case Failure::kCancelled:
      return "cancelled";
    case Failure::kNoSpace:
      return "no-space";
    case Failure::kNotPrivate:
      return "no-private-file";
    case Failure::kIo:
      return "io";
  }
  return "io";
}

VaultError io_error(int err, std::string_view what) {
  // Jobs run on worker threads: the text comes from the thread-safe lookup, not strerror's buffer.
  std::string detail = std::string(what) + ": " + std::generic_category().message(err);
  const bool full = err == ENOSPC || err == EDQUOT;
  return VaultError{full ? Failure::kNoSpace : Failure::kIo, std::move(detail)};
}

VaultError from_disk(const disk::DiskError& error) {
  if (error.not_private) return VaultError{Failure::kNotPrivate, error.detail};
  return VaultError{disk::is_full(error) ? Failure::kNoSpace : Failure::kIo, error.detail};
}

}  // namespace velmora::vault
