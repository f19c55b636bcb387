// Sealing a file into a .vault document on disk, streaming: the file is read
// in pieces, encrypted as one AES-GCM message, and its Base64 written between
// the document's other members, which come in the page's order and form.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "vault/job.h"
#include "vault/outcome.h"
#include "vault/vault_scan.h"

namespace velmora::vault {

struct SealRequest {
  std::string source_path;
  std::string target_path;                // replaced atomically once the document is complete and on disk
  std::string password;                   // its bytes as typed (UTF-8), never trimmed
  int key_length = 256;                   // 128, 192 or 256; 0 means 256
  std::string file_name;                  // the name the vault offers its file under
  std::string mime_type;                  // empty: application/octet-stream
  std::optional<std::string> expires_at;  // a timestamp text; absent or empty: none
  std::uint64_t max_opens = 0;            // 0: no limit
  // Asked once the vault's id, its ciphertext's length in characters and the
  // document's size in bytes are known, before any
  // byte: a path where a second copy of the document is written as the
  // target is (mode 0600), or nothing. The copy is given its name after the
  // target; a copy that fails leaves the seal whole and is reported.
  std::function<std::optional<std::string>(const std::string& id, std::uint64_t ciphertext_chars,
                                           std::uint64_t document_bytes)>
      copy_path = {};
};

struct SealCopy {
  std::string path;
  std::optional<std::string> failure;  // what went wrong (a full disk, ...); the copy is then gone
  bool full = false;                   // the failure was a full disk
};

struct SealedVault {
  nlohmann::ordered_json members;  // the document's members except the ciphertext, in order, as written
  StringSpan ciphertext;           // where the ciphertext's Base64 lies in the file (the last member)
  std::optional<SealCopy> copy;    // the second copy, when copy_path asked for one
};

Outcome<SealedVault> seal_file(const SealRequest& request, const JobControl& control = {});

}  // namespace velmora::vault
