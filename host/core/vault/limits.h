// The limits of the .vault format, one set for both directions: what the
// sealer accepts, the opener opens; what the opener refuses, the sealer (and
// the bridge before it) refuses up front. The page's engine follows the same
// rules (engine/vault-reader.js).
//   - A document's bytes besides the characters of its ciphertext (every
//     other member, names, punctuation, whitespace, a byte-order mark) are at
//     most kMaxOutsideBytes; beyond, it is not a vault (kNotAVault).
//   - Arrays and objects nest at most kMaxDepth deep inside the document's
//     object; deeper, it is not a vault. A number is an ordinary member: its
//     digits count towards the first limit, nothing else bounds it.
//   - The nonce has 1 to kMaxNonceBytes bytes; longer is damaged (kDamaged);
//     empty fails as the ciphertext does (kWrongPassword).
//   - A seal's file name has at most kMaxFileNameBytes bytes (bytes that
//     are not UTF-8 are written as U+FFFD, as the page decodes them), its
//     media type printable ASCII without controls (at most
//     kMaxMediaTypeChars), and its expiry, when given, the format's
//     timestamp (YYYY-MM-DDTHH:mm:ss.sssZ, as toISOString writes it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::vault {

inline constexpr std::size_t kMaxOutsideBytes = 1 << 20;
inline constexpr int kMaxDepth = 512;
inline constexpr std::size_t kMaxNonceBytes = 128;
inline constexpr std::size_t kMaxFileNameBytes = 4096;
inline constexpr std::size_t kMaxMediaTypeChars = 255;

// Whether `text` is a timestamp in the format's form that names a real moment.
bool is_format_timestamp(std::string_view text);

// Why a seal with these members would write a document the opener refuses
// or misreads (a text for the caller), or nullopt when it may go ahead.
std::optional<std::string> seal_members_fault(std::string_view file_name, std::string_view media_type,
                                              const std::optional<std::string>& expires_at);

}  // namespace velmora::vault
