// Sealing a file into a .vault document on disk, streaming: the file is read
// in pieces, encrypted as one AES-GCM message, and its Base64 written between
// the document's other members, which come in the page's order and form.
#pragma once

#include <cstdint>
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
};

struct SealedVault {
  nlohmann::ordered_json members;  // the document's members except the ciphertext, in order, as written
  StringSpan ciphertext;           // where the ciphertext's Base64 lies in the file (the last member)
};

Outcome<SealedVault> seal_file(const SealRequest& request, const JobControl& control = {});

}  // namespace velmora::vault
