// Opening a .vault document on disk into the file it seals, streaming. The
// document's rules are tested before any key is derived; the decrypted bytes
// take the target's name only once the tag has verified.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "disk/atomic_file.h"
#include "vault/job.h"
#include "vault/outcome.h"

namespace velmora::vault {

struct KeptScan;

struct OpenRequest {
  std::string vault_path;
  // Where open_vault() puts the recovered file once the tag has verified (a
  // verified open can be placed anywhere later instead).
  std::string target_path;
  // A folder of the profile the recovered file is decrypted into first, a
  // file only this user can read; empty: a file beside target_path.
  std::string staging_folder;
  std::string password;  // its bytes as typed (UTF-8), never trimmed
  // Other forms of the same password (its NFC and NFD forms, where they
  // differ from what was typed), tried in turn when the tag does not verify
  // with `password`: an accented password typed through another input
  // method still opens. The core does not normalise; the caller does.
  std::vector<std::string> password_forms;
  std::int64_t now_ms = 0;  // the moment the expiry is tested against
  // When the library keeps a record of this vault, its rule members (format,
  // expiresAt, maxOpens, openCount) are what is tested instead of the file's.
  std::optional<nlohmann::ordered_json> governing_record;
  // An earlier scan of the vault (vault/kept_scan.h): when it still describes
  // the file, the open reads only the ciphertext; otherwise it scans again.
  std::shared_ptr<const KeptScan> kept_scan;
};

struct OpenedVault {
  nlohmann::ordered_json members;  // the document's members except the ciphertext, in its order
  std::uint64_t size = 0;          // bytes written to the target
};

// An open whose tag has verified: the recovered file is complete on disk, in
// the staging folder or beside the target, but has no name the user sees.
// place() puts it at a path; dropped, it leaves no file and no byte behind.
// This lets the caller record the open before the file appears, and ask
// where it goes only then.
using disk::AtomicFile;

class VerifiedOpen {
 public:
  VerifiedOpen(OpenedVault opened, std::unique_ptr<AtomicFile> output, std::string target);
  VerifiedOpen(VerifiedOpen&&) noexcept;
  VerifiedOpen& operator=(VerifiedOpen&&) noexcept;
  VerifiedOpen(const VerifiedOpen&) = delete;
  VerifiedOpen& operator=(const VerifiedOpen&) = delete;
  ~VerifiedOpen();

  const OpenedVault& opened() const { return opened_; }
  // Puts the recovered file at `target` (replacing a file there whole); kIo
  // (or kNoSpace) when that fails, the target then as it was. A staged file
  // stays on offer after a failure, for another place() at the same or
  // another path, until this open is dropped.
  Outcome<Done> place(const std::string& target);
  // place() at the request's target_path; the file is gone after it either way.
  Outcome<Done> commit();

 private:
  OpenedVault opened_;
  std::unique_ptr<AtomicFile> output_;
  std::string target_;
};

// Refusals, in the order they are tested: kTruncated / kNotJson / kNotAVault
// (the text), kNotAVault (format marker), kExpired, kExhausted, kDamaged
// (salt, nonce or key length unusable), then, after the key derivation,
// kWrongPassword for anything wrong with the ciphertext or its tag. Any
// failure, kCancelled and kIo included, leaves the target as it was and no
// other file behind. kNotPrivate: the staging folder cannot hold a file only
// this user reads; it is told before any key is derived.
Outcome<OpenedVault> open_vault(const OpenRequest& request, const JobControl& control = {});
// The same, up to the verified tag: the output is left for the caller to commit or drop.
Outcome<VerifiedOpen> open_vault_verified(const OpenRequest& request, const JobControl& control = {});

// The members of a document except the ciphertext, without a password: what
// a caller needs to find the vault's record before opening it.
Outcome<nlohmann::ordered_json> read_vault_members(const std::string& vault_path, const JobControl& control = {});

}  // namespace velmora::vault
