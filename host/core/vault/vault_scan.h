// The first reading of a .vault file: the whole JSON text is checked as the
// page's JSON.parse would check it, every member but the ciphertext is kept,
// and of the ciphertext only where its text lies in the file. Memory stays
// small whatever the file's size.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "vault/file_io.h"
#include "vault/job.h"
#include "vault/limits.h"
#include "vault/outcome.h"

namespace velmora::vault {

// The characters of a JSON string member, between its quotes.
struct StringSpan {
  std::uint64_t begin = 0;  // offset of the first character after the opening quote
  std::uint64_t end = 0;    // offset of the closing quote
  bool escaped = false;     // holds backslash escapes
};

struct ScannedVault {
  // Every member but the ciphertext, as JSON.parse leaves them: document
  // order, a repeated name keeps its first place and its last value. Texts
  // are UTF-8; broken sequences and lone surrogates read as U+FFFD.
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  bool has_ciphertext = false;
  // How many of `members` come before the ciphertext in the document.
  std::size_t ciphertext_place = 0;
  // Where the ciphertext's text lies, when the member is a string.
  std::optional<StringSpan> ciphertext;
};

// Reads `file` from its start. Failures: kTruncated (the text ends early),
// kNotJson (not JSON), kNotAVault (JSON but not an object, or beyond the
// limits of vault/limits.h), kCancelled, kIo.
Outcome<ScannedVault> scan_vault(InputFile& file, const JobControl& control);

}  // namespace velmora::vault
