// The cryptography of the format on OpenSSL's libcrypto: PBKDF2-HMAC-SHA256
// with 250000 iterations, AES-GCM with a 16-byte tag and no additional data,
// fed in pieces, and the random salt, nonce and identity of a fresh vault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vault/limits.h"

namespace velmora::vault {

inline constexpr int kIterations = 250000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

bool is_key_length(int bits);

// keyLength/8 bytes of PBKDF2-HMAC-SHA256 over the password's bytes as given.
std::vector<std::uint8_t> derive_key(std::string_view password, std::span<const std::uint8_t> salt, int key_bits);

std::vector<std::uint8_t> random_bytes(std::size_t count);
// A random version-4 UUID, lowercase, 36 characters.
std::string random_uuid();

class Gcm {
 public:
  enum class Direction { kSeal, kOpen };
  // The key must have 16, 24 or 32 bytes and the nonce 1 to kMaxNonceBytes bytes.
  Gcm(Direction direction, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce);
  Gcm(const Gcm&) = delete;
  Gcm& operator=(const Gcm&) = delete;
  ~Gcm();

  bool ready() const { return ready_; }
  // Transforms `bytes` in place.
  bool update(std::uint8_t* bytes, std::size_t count);
  // Sealing: the tag of everything given.
  bool final_tag(std::uint8_t tag[kTagBytes]);
  // Opening: true when the tag verifies.
  bool verify(const std::uint8_t tag[kTagBytes]);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool ready_ = false;
};

}  // namespace velmora::vault
