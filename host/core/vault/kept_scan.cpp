#include "vault/kept_scan.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace velmora::vault {
namespace {

using Digest = std::array<unsigned char, 32>;

// SHA-256 of the first `size` bytes of `file` without the ciphertext's characters.
Outcome<Digest> outside_digest(InputFile& file, std::uint64_t size, const std::optional<StringSpan>& ciphertext) {
  struct Range {
    std::uint64_t begin, end;
  };
  std::vector<Range> ranges;
  if (ciphertext) {
    ranges = {{0, ciphertext->begin}, {ciphertext->end, size}};
  } else {
    ranges = {{0, size}};
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return VaultError{Failure::kIo, "the digest failed"};
  }
  std::vector<char> buffer(64 << 10);
  for (const Range& range : ranges) {
    if (range.end < range.begin) return VaultError{Failure::kIo, "the vault changed while it was read"};
    if (auto at = file.seek(range.begin); !at) return at.error();
    for (std::uint64_t left = range.end - range.begin; left > 0;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
      auto got = file.read({buffer.data(), want});
      if (!got) return got.error();
      if (got.value() != want) return VaultError{Failure::kIo, "the vault changed while it was read"};
      if (EVP_DigestUpdate(context.get(), buffer.data(), want) != 1)
        return VaultError{Failure::kIo, "the digest failed"};
      left -= want;
    }
  }
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return VaultError{Failure::kIo, "the digest failed"};
  }
  return digest;
}

}  // namespace

Outcome<KeptScan> scan_vault_file(const std::string& path, const JobControl& control) {
  try {
    auto opened = InputFile::open(path);
    if (!opened) return opened.error();
    InputFile& file = opened.value();
    const auto before = file.identity();
    auto scanned = scan_vault(file, control);
    if (!scanned) return scanned.error();
    KeptScan kept;
    kept.vault = std::move(scanned.value());
    if (!before) return kept;
    const auto digest = outside_digest(file, before.value().size, kept.vault.ciphertext);
    const auto after = file.identity();
    if (digest && after && after.value() == before.value()) {
      kept.file = before.value();
      kept.outside = digest.value();
    }
    return kept;
  } catch (const std::exception& error) {
    return VaultError{Failure::kIo, error.what()};
  }
}

bool still_describes(const KeptScan& kept, InputFile& file) {
  if (!kept.file) return false;
  const auto now = file.identity();
  if (!now || now.value() != *kept.file) return false;
  const auto digest = outside_digest(file, now.value().size, kept.vault.ciphertext);
  return digest && digest.value() == kept.outside;
}

}  // namespace velmora::vault
