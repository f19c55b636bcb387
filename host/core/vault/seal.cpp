#include "vault/seal.h"

#include <openssl/crypto.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/file_io.h"
#include "vault/js_values.h"
#include "vault/json_text.h"
#include "vault/limits.h"
#include "vault/rules.h"

namespace velmora::vault {
namespace {

constexpr double kLargestExactCount = 9007199254740992.0;  // 2^53: the page keeps counts as doubles

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The text before the ciphertext's characters, with `created_at` standing in
// for the creation time; `created_offset` receives where that text lies.
std::string document_head(const nlohmann::ordered_json& members, const std::string& created_at,
                          std::size_t& created_offset) {
  std::string head = "{";
  for (const auto& [name, value] : members.items()) {
    head += quote_json(name) + ":";
    if (name == "createdAt") {
      created_offset = head.size() + 1;
      head += quote_json(created_at);
    } else {
      head += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    head += ",";
  }
  return head + "\"ciphertext\":\"";
}

Outcome<SealedVault> seal(const SealRequest& request, const JobControl& control) {
  const int key_bits = request.key_length == 0 ? 256 : request.key_length;
  if (!is_key_length(key_bits)) return VaultError{Failure::kBadRequest, "the key length must be 128, 192 or 256"};
  if (static_cast<double>(request.max_opens) > kLargestExactCount) {
    return VaultError{Failure::kBadRequest, "the open limit is too large"};
  }

  if (auto fault = seal_members_fault(request.file_name, request.mime_type, request.expires_at)) {
    return VaultError{Failure::kBadRequest, *fault};
  }

  auto source = InputFile::open(request.source_path);
  if (!source) return source.error();
  InputFile& file = source.value();
  auto created = AtomicFile::create(request.target_path);
  if (!created) return from_disk(created.error());
  AtomicFile& output = *created.value();

  const auto salt = random_bytes(kSaltBytes);
  const auto nonce = random_bytes(kNonceBytes);
  if (control.cancelled()) return VaultError{Failure::kCancelled, "cancelled"};
  control.report(Stage::kDeriving, 0, 0);
  auto key = derive_key(request.password, salt, key_bits);
  Gcm gcm(Gcm::Direction::kSeal, key, nonce);
  OPENSSL_cleanse(key.data(), key.size());
  if (!gcm.ready()) return VaultError{Failure::kIo, "the cipher could not start"};

  // Texts pass through the page's JSON text form, so what is returned is what the document says.
  const auto as_written = [](const std::string& text) { return nlohmann::ordered_json::parse(quote_json(text)); };
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  members["version"] = 1;
  members["format"] = kVaultFormat;
  members["algorithm"] = "AES-GCM";
  members["keyLength"] = key_bits;
  members["id"] = random_uuid();
  members["fileName"] = as_written(request.file_name);
  members["mimeType"] = as_written(request.mime_type.empty() ? "application/octet-stream" : request.mime_type);
  members["size"] = file.size();
  members["createdAt"] = nullptr;  // known once the last byte is sealed
  members["expiresAt"] = request.expires_at && !request.expires_at->empty() ? as_written(*request.expires_at)
                                                                            : nlohmann::ordered_json(nullptr);
  members["maxOpens"] = request.max_opens;
  members["openCount"] = 0;
  members["salt"] = encode_base64(salt);
  members["iv"] = encode_base64(nonce);

  std::size_t created_offset = 0;
  const std::string placeholder = iso_timestamp(now_ms());
  const std::string head = document_head(members, placeholder, created_offset);

  // The second copy, written from the same pieces; its failure ends only it.
  std::unique_ptr<AtomicFile> copy;
  std::optional<SealCopy> copied;
  const auto copy_failed = [&](const disk::DiskError& error) {
    copy.reset();
    copied->failure = error.detail;
    copied->full = disk::is_full(error);
  };
  if (request.copy_path) {
    const std::uint64_t ciphertext_chars = (file.size() + kTagBytes + 2) / 3 * 4;
    if (auto path =
            request.copy_path(members["id"].get<std::string>(), ciphertext_chars, head.size() + ciphertext_chars + 2)) {
      copied = SealCopy{*path, std::nullopt, false};
      auto made = AtomicFile::create(*path, 0600);
      if (made) {
        copy = std::move(made).value();
      } else {
        copy_failed(made.error());
      }
    }
  }
  const auto write = [&](std::span<const char> bytes) -> disk::DiskResult<Done> {
    if (auto written = output.write(bytes); !written) return written.error();
    if (copy) {
      if (auto written = copy->write(bytes); !written) copy_failed(written.error());
    }
    return Done{};
  };
  if (auto written = write(head); !written) return from_disk(written.error());

  const std::size_t piece = control.piece_bytes;
  std::vector<char> bytes(piece + kTagBytes);
  std::vector<char> text(Base64Encoder::max_text(piece + kTagBytes) + 2);
  Base64Encoder encoder;
  std::uint64_t done = 0;
  std::uint64_t text_chars = 0;
  control.report(Stage::kWriting, 0, file.size());
  for (;;) {
    if (control.cancelled()) return VaultError{Failure::kCancelled, "cancelled"};
    auto got = file.read({bytes.data(), piece});
    if (!got) return got.error();
    const std::size_t n = got.value();
    if (n == 0) break;
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    if (!gcm.update(data, n)) return VaultError{Failure::kIo, "the cipher failed"};
    const std::size_t chars = encoder.encode({data, n}, text.data());
    if (auto written = write({text.data(), chars}); !written) return from_disk(written.error());
    text_chars += chars;
    done += n;
    control.report(Stage::kWriting, done, file.size());
    if (n < piece) break;
  }
  if (done != file.size()) return VaultError{Failure::kIo, request.source_path + " changed while it was sealed"};

  std::uint8_t tag[kTagBytes];
  if (!gcm.final_tag(tag)) return VaultError{Failure::kIo, "the cipher failed"};
  std::size_t chars = encoder.encode(tag, text.data());
  chars += encoder.finish(text.data() + chars);
  text_chars += chars;
  text[chars++] = '"';
  text[chars++] = '}';
  if (auto written = write({text.data(), chars}); !written) return from_disk(written.error());

  // The creation time is the moment sealing finished, as the page takes it.
  const std::string created_at = iso_timestamp(now_ms());
  if (created_at.size() != placeholder.size()) return VaultError{Failure::kIo, "the clock moved past year 9999"};
  output.patch(created_offset, created_at);
  if (copy) copy->patch(created_offset, created_at);
  members["createdAt"] = created_at;

  if (control.cancelled()) return VaultError{Failure::kCancelled, "cancelled"};
  if (auto committed = output.commit(); !committed) return from_disk(committed.error());
  if (copy) {
    if (auto committed = copy->commit(); !committed) copy_failed(committed.error());
  }
  return SealedVault{std::move(members), StringSpan{head.size(), head.size() + text_chars, false}, std::move(copied)};
}

}  // namespace

Outcome<SealedVault> seal_file(const SealRequest& request, const JobControl& control) {
  try {
    return seal(request, control);
  } catch (const std::exception& error) {
    return VaultError{Failure::kIo, error.what()};
  }
}

}  // namespace velmora::vault
