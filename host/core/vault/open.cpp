#include "vault/open.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/file_io.h"
#include "vault/kept_scan.h"
#include "vault/rules.h"
#include "vault/vault_scan.h"

namespace velmora::vault {
namespace {

VaultError wrong_password(const char* why) { return VaultError{Failure::kWrongPassword, why}; }

// A Base64 member that must decode before the key is derived (salt, iv).
Outcome<std::vector<std::uint8_t>> decode_member(const nlohmann::ordered_json& members, const char* name) {
  const auto found = members.find(name);
  if (found == members.end() || !found->is_string()) {
    return VaultError{Failure::kDamaged, std::string("the member \"") + name + "\" is missing or not a text"};
  }
  auto bytes = decode_base64(found->get_ref<const std::string&>());
  if (!bytes) return VaultError{Failure::kDamaged, std::string("the member \"") + name + "\" is not Base64"};
  return std::move(*bytes);
}

// Absent means 256; anything but the number 128, 192 or 256 cannot be used.
Outcome<int> key_length_of(const nlohmann::ordered_json& members) {
  const auto found = members.find("keyLength");
  if (found == members.end()) return 256;
  if (found->is_number()) {
    const double bits = found->get<double>();
    if (bits == 128 || bits == 192 || bits == 256) return static_cast<int>(bits);
  }
  return VaultError{Failure::kDamaged, "the key length is not 128, 192 or 256"};
}

// The characters of a JSON string holding escapes, unescaped. Only ASCII
// matters to Base64: any other character becomes a byte the decoder refuses.
class Unescaper {
 public:
  std::size_t run(std::string_view raw, char* out) {
    char* o = out;
    for (const char c : raw) {
      switch (state_) {
        case State::kPlain:
          if (c == '\\')
            state_ = State::kEscape;
          else
            *o++ = c;
          break;
        case State::kEscape:
          state_ = State::kPlain;
          switch (c) {
            case 'u':
              state_ = State::kHex, unit_ = 0, digits_ = 0;
              break;
            case 'b':
              *o++ = '\b';
              break;
            case 'f':
              *o++ = '\f';
              break;
            case 'n':
              *o++ = '\n';
              break;
            case 'r':
              *o++ = '\r';
              break;
            case 't':
              *o++ = '\t';
              break;
            default:
              *o++ = c;
              break;  // '"', '\\', '/'
          }
          break;
        case State::kHex: {
          const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
          unit_ = (unit_ << 4) | static_cast<unsigned>(v & 0xf);
          if (++digits_ == 4) {
            *o++ = unit_ < 0x80 ? static_cast<char>(unit_) : '\x80';
            state_ = State::kPlain;
          }
          break;
        }
      }
    }
    return static_cast<std::size_t>(o - out);
  }

 private:
  enum class State { kPlain, kEscape, kHex };
  State state_ = State::kPlain;
  unsigned unit_ = 0;
  int digits_ = 0;
};

// Decodes and decrypts the ciphertext's characters into `output`. The last
// 16 decoded bytes are held back at every step: at the end they are the tag.
Outcome<std::uint64_t> decrypt_text(InputFile& file, const StringSpan& span, Gcm& gcm, AtomicFile& output,
                                    const JobControl& control) {
  if (auto at = file.seek(span.begin); !at) return at.error();
  const std::size_t piece = control.piece_bytes;
  std::vector<char> raw(piece);
  std::vector<char> chars(span.escaped ? piece : 0);
  std::vector<std::uint8_t> bytes(Base64Decoder::max_bytes(piece) + kTagBytes + 4);
  Unescaper unescaper;
  Base64Decoder decoder;
  std::size_t held = 0;
  std::uint64_t written = 0;

  const auto pass_on = [&](std::size_t decoded) -> Outcome<Done> {
    const std::size_t total = held + decoded;
    if (total <= kTagBytes) {
      held = total;
      return Done{};
    }
    const std::size_t ready = total - kTagBytes;
    if (!gcm.update(bytes.data(), ready)) return VaultError{Failure::kIo, "the cipher failed"};
    if (auto out = output.write({reinterpret_cast<const char*>(bytes.data()), ready}); !out) {
      return from_disk(out.error());
    }
    written += ready;
    std::memmove(bytes.data(), bytes.data() + ready, kTagBytes);
    held = kTagBytes;
    return Done{};
  };

  const std::uint64_t length = span.end - span.begin;
  std::uint64_t done = 0;
  control.report(Stage::kWriting, 0, length);
  while (done < length) {
    if (control.cancelled()) return VaultError{Failure::kCancelled, "cancelled"};
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, length - done));
    auto got = file.read({raw.data(), want});
    if (!got) return got.error();
    if (got.value() != want) return VaultError{Failure::kIo, "the vault changed while it was read"};
    std::string_view text(raw.data(), want);
    if (span.escaped) text = std::string_view(chars.data(), unescaper.run(text, chars.data()));
    const std::size_t decoded = decoder.decode(text, bytes.data() + held);
    if (decoder.failed()) return wrong_password("the ciphertext is not Base64");
    if (auto passed = pass_on(decoded); !passed) return passed.error();
    done += want;
    control.report(Stage::kWriting, done, length);
  }
  const auto tail = decoder.finish(bytes.data() + held);
  if (!tail) return wrong_password("the ciphertext is not Base64");
  if (auto passed = pass_on(*tail); !passed) return passed.error();
  if (held < kTagBytes) return wrong_password("the ciphertext is shorter than its tag");
  if (!gcm.verify(bytes.data())) return wrong_password("the tag does not verify");

  char quote = 0;
  auto after = file.read({&quote, 1});
  if (!after) return after.error();
  if (after.value() != 1 || quote != '"') return VaultError{Failure::kIo, "the vault changed while it was read"};
  return written;
}

Outcome<VerifiedOpen> open(const OpenRequest& request, const JobControl& control) {
  auto opened = InputFile::open(request.vault_path);
  if (!opened) return opened.error();
  InputFile& file = opened.value();
  std::optional<ScannedVault> fresh;
  if (request.kept_scan && still_describes(*request.kept_scan, file)) {
    control.report(Stage::kReading, file.size(), file.size());
  } else {
    auto scanned = scan_vault(file, control);
    if (!scanned) return scanned.error();
    fresh = std::move(scanned.value());
  }
  const ScannedVault& vault = fresh ? *fresh : request.kept_scan->vault;

  // Nothing below needs a key until the derivation: a foreign, expired,
  // exhausted or damaged vault is refused at once.
  const auto& governing = request.governing_record ? *request.governing_record : vault.members;
  if (auto refusal = check_rules(governing, request.now_ms)) return *refusal;
  auto salt = decode_member(vault.members, "salt");
  if (!salt) return salt.error();
  auto nonce = decode_member(vault.members, "iv");
  if (!nonce) return nonce.error();
  auto key_bits = key_length_of(vault.members);
  if (!key_bits) return key_bits.error();
  if (nonce.value().size() > kMaxNonceBytes) return VaultError{Failure::kDamaged, "the nonce is longer than 128 bytes"};

  // The password as typed first, then each other form; a form's failed
  // output is dropped before the next one starts, so nothing stays behind.
  std::vector<const std::string*> passwords{&request.password};
  for (const auto& form : request.password_forms) {
    if (std::none_of(passwords.begin(), passwords.end(), [&](const std::string* p) { return *p == form; })) {
      passwords.push_back(&form);
    }
  }
  std::optional<VaultError> refusal;
  for (const std::string* password : passwords) {
    // The recovered bytes go where only this user can read them; a file system
    // that cannot give such a file is told before a byte is decrypted.
    auto created = request.staging_folder.empty() ? AtomicFile::create(request.target_path)
                                                  : AtomicFile::create_private(request.staging_folder);
    if (!created) return from_disk(created.error());
    std::unique_ptr<AtomicFile> owned = std::move(created.value());
    AtomicFile& output = *owned;

    if (control.cancelled()) return VaultError{Failure::kCancelled, "cancelled"};
    control.report(Stage::kDeriving, 0, 0);
    auto key = derive_key(*password, salt.value(), key_bits.value());
    Gcm gcm(Gcm::Direction::kOpen, key, nonce.value());
    OPENSSL_cleanse(key.data(), key.size());

    if (!vault.ciphertext) return wrong_password("the ciphertext is missing or not a text");
    if (!gcm.ready()) return wrong_password("the nonce is empty");
    auto written = decrypt_text(file, *vault.ciphertext, gcm, output, control);
    if (!written) {
      if (written.error().failure != Failure::kWrongPassword) return written.error();
      refusal = written.error();
      continue;
    }
    if (control.cancelled()) return VaultError{Failure::kCancelled, "cancelled"};
    if (auto completed = output.complete(); !completed) return from_disk(completed.error());
    return VerifiedOpen(OpenedVault{vault.members, written.value()}, std::move(owned), request.target_path);
  }
  return *refusal;
}

}  // namespace

VerifiedOpen::VerifiedOpen(OpenedVault opened, std::unique_ptr<AtomicFile> output, std::string target)
    : opened_(std::move(opened)), output_(std::move(output)), target_(std::move(target)) {}
VerifiedOpen::VerifiedOpen(VerifiedOpen&&) noexcept = default;
VerifiedOpen& VerifiedOpen::operator=(VerifiedOpen&&) noexcept = default;
VerifiedOpen::~VerifiedOpen() = default;

Outcome<Done> VerifiedOpen::place(const std::string& target) {
  if (!output_) return VaultError{Failure::kIo, "the recovered file is gone"};
  try {
    if (auto placed = output_->place(target); !placed) return from_disk(placed.error());
    return Done{};
  } catch (const std::exception& error) {
    return VaultError{Failure::kIo, error.what()};
  }
}

Outcome<Done> VerifiedOpen::commit() {
  auto placed = place(target_);
  output_.reset();
  return placed;
}

Outcome<VerifiedOpen> open_vault_verified(const OpenRequest& request, const JobControl& control) {
  try {
    return open(request, control);
  } catch (const std::exception& error) {
    return VaultError{Failure::kIo, error.what()};
  }
}

Outcome<OpenedVault> open_vault(const OpenRequest& request, const JobControl& control) {
  auto verified = open_vault_verified(request, control);
  if (!verified) return verified.error();
  if (auto committed = verified.value().commit(); !committed) return committed.error();
  return verified.value().opened();
}

Outcome<nlohmann::ordered_json> read_vault_members(const std::string& vault_path, const JobControl& control) {
  try {
    auto opened = InputFile::open(vault_path);
    if (!opened) return opened.error();
    auto scanned = scan_vault(opened.value(), control);
    if (!scanned) return scanned.error();
    return std::move(scanned.value().members);
  } catch (const std::exception& error) {
    return VaultError{Failure::kIo, error.what()};
  }
}

}  // namespace velmora::vault
