// The argument objects of the native vault operations, read into the vault
// library's requests. Paths come later: the page names its file by token and
// its target by a path its save dialog gave it, both checked by the caller.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "result.h"
#include "vault/open.h"
#include "vault/seal.h"

namespace velmora::bridge {

// vault.seal { job, token, target, password, keyLength, fileName, mimeType,
// expiresAt, maxOpens, keep, libraryAbove? }
struct SealCall {
  std::string job;
  std::string token;
  std::string target;
  vault::SealRequest request;  // without source_path and target_path
  bool keep = false;           // the written vault becomes a named file of the window
  // The vault is also written as the library's file of its id when its
  // ciphertext has more characters than this (and the disk has room).
  std::optional<std::uint64_t> library_above;
};

// vault.open { job, token, target?, password, now, governingRecord?, keep }
struct OpenCall {
  std::string job;
  std::string token;
  std::string target;          // empty: given at vault.commit
  vault::OpenRequest request;  // without vault_path and target_path
  bool keep = false;           // the written file becomes a named file of the window
};

// Each fails with the name of the first member that is missing or unusable;
// a seal whose members the opener would refuse (vault/limits.h) fails with
// the reason.
Result<SealCall> read_seal_call(const nlohmann::json& args);
Result<OpenCall> read_open_call(const nlohmann::json& args);
// { token } of vault.members, { job } of vault.cancel.
Result<std::string> read_text_member(const nlohmann::json& args, const char* name);

}  // namespace velmora::bridge
