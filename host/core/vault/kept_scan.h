// A scan of a .vault kept for a later open of the same file, so that the open
// reads only the ciphertext's characters instead of the whole document again.
// "The same file" is checked at the open, never assumed: the file's identity
// (device, inode, size, modification time) and the SHA-256 of every byte
// outside the ciphertext's characters must still be what the scan saw. A
// rewrite within the file system's timestamp granularity that changes any
// member is caught by the second; one that changes only ciphertext
// characters can only fail the tag, as it would after a fresh scan.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "vault/file_io.h"
#include "vault/job.h"
#include "vault/outcome.h"
#include "vault/vault_scan.h"

namespace velmora::vault {

struct KeptScan {
  ScannedVault vault;
  // Empty when the file changed while it was scanned: such a scan is never reused.
  std::optional<FileIdentity> file;
  std::array<unsigned char, 32> outside{};  // SHA-256 of the bytes outside the ciphertext's characters
};

// Scans the document at `path` (scan_vault's failures, and kIo) and ties the result to the file.
Outcome<KeptScan> scan_vault_file(const std::string& path, const JobControl& control = {});

// Whether `kept` still describes `file`; reads only the bytes outside the ciphertext's characters.
bool still_describes(const KeptScan& kept, InputFile& file);

}  // namespace velmora::vault
