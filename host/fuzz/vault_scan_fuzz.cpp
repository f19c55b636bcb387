// The members scan of a .vault and the kept scan built on it: whatever the
// document, a read in pieces of 64 bytes and one of 768 KiB give the same
// verdict and the same members, and a kept scan still describes the file it
// was made from.
#include <string>

#include "fuzz_files.h"
#include "fuzz_input.h"
#include "vault/kept_scan.h"
#include "vault/vault_scan.h"

namespace {

using velmora::vault::InputFile;
using velmora::vault::JobControl;

velmora::vault::Outcome<velmora::vault::ScannedVault> scan(const std::string& path, std::size_t piece) {
  auto file = InputFile::open(path);
  if (!file) return file.error();
  JobControl control;
  control.piece_bytes = piece;
  return velmora::vault::scan_vault(file.value(), control);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velmora::fuzz::FuzzFolder folder;
  const std::string input(reinterpret_cast<const char*>(data), size);
  folder.write("doc.vault", data, size);
  const std::string path = folder.path("doc.vault");

  const auto small = scan(path, 64);
  const auto large = scan(path, velmora::vault::kDefaultPieceBytes);
  VELMORA_FUZZ_CHECK(small.ok() == large.ok(), input);
  if (!small.ok()) {
    VELMORA_FUZZ_CHECK(small.error().failure == large.error().failure, input);
  } else {
    const auto& a = small.value();
    const auto& b = large.value();
    VELMORA_FUZZ_CHECK(a.members == b.members, input);
    VELMORA_FUZZ_CHECK(a.has_ciphertext == b.has_ciphertext && a.ciphertext_place == b.ciphertext_place, input);
    VELMORA_FUZZ_CHECK(a.ciphertext.has_value() == b.ciphertext.has_value(), input);
    if (a.ciphertext) {
      VELMORA_FUZZ_CHECK(a.ciphertext->begin == b.ciphertext->begin && a.ciphertext->end == b.ciphertext->end &&
                             a.ciphertext->escaped == b.ciphertext->escaped,
                         input);
      VELMORA_FUZZ_CHECK(a.ciphertext->begin <= a.ciphertext->end && a.ciphertext->end < size, input);
      VELMORA_FUZZ_CHECK(input[a.ciphertext->end] == '"' && input[a.ciphertext->begin - 1] == '"', input);
    }
    // Every member but the ciphertext prints as JSON text the page can read back.
    VELMORA_FUZZ_CHECK(!a.members.contains("ciphertext"), input);
  }

  JobControl control;
  control.piece_bytes = 64;
  const auto kept = velmora::vault::scan_vault_file(path, control);
  VELMORA_FUZZ_CHECK(kept.ok() == small.ok(), input);
  if (kept.ok()) {
    VELMORA_FUZZ_CHECK(kept.value().vault.members == small.value().members, input);
    auto file = InputFile::open(path);
    VELMORA_FUZZ_CHECK(file.ok() && velmora::vault::still_describes(kept.value(), file.value()), input);
  }
  return 0;
}
