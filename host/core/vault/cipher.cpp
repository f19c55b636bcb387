#include "vault/cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace velmora::vault {

// The fuzz build derives keys in one iteration, so a whole open runs thousands of
// times a second; every other build uses the format's count.
#ifdef VELMORA_FUZZ_PBKDF2_ITERATIONS
constexpr int kDerivationIterations = VELMORA_FUZZ_PBKDF2_ITERATIONS;
#else
constexpr int kDerivationIterations = kIterations;
#endif

struct Gcm::Context {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

bool is_key_length(int bits) { return bits == 128 || bits == 192 || bits == 256; }

std::vector<std::uint8_t> derive_key(std::string_view password, std::span<const std::uint8_t> salt, int key_bits) {
  std::vector<std::uint8_t> key(static_cast<std::size_t>(key_bits) / 8);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        kDerivationIterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return key;
}

std::vector<std::uint8_t> random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no random bytes");
  return bytes;
}

std::string random_uuid() {
  auto bytes = random_bytes(16);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  char hex[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

Gcm::Gcm(Direction direction, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce)
    : context_(std::make_unique<Context>()) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_gcm()
                             : key.size() == 24 ? EVP_aes_192_gcm()
                             : key.size() == 32 ? EVP_aes_256_gcm()
                                                : nullptr;
  EVP_CIPHER_CTX* ctx = context_->ctx;
  if (ctx == nullptr || cipher == nullptr || nonce.empty() || nonce.size() > kMaxNonceBytes) return;
  const int enc = direction == Direction::kSeal ? 1 : 0;
  ready_ = EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, enc) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
           EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data(), enc) == 1;
}

Gcm::~Gcm() = default;

bool Gcm::update(std::uint8_t* bytes, std::size_t count) {
  while (ready_ && count > 0) {
    const int step = count > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(count);
    int out = 0;
    if (EVP_CipherUpdate(context_->ctx, bytes, &out, bytes, step) != 1 || out != step) ready_ = false;
    bytes += step;
    count -= static_cast<std::size_t>(step);
  }
  return ready_;
}

bool Gcm::final_tag(std::uint8_t tag[kTagBytes]) {
  int out = 0;
  std::uint8_t none[16];
  return ready_ && EVP_CipherFinal_ex(context_->ctx, none, &out) == 1 &&
         EVP_CIPHER_CTX_ctrl(context_->ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
}

bool Gcm::verify(const std::uint8_t tag[kTagBytes]) {
  int out = 0;
  std::uint8_t none[16];
  std::uint8_t copy[kTagBytes];
  std::copy(tag, tag + kTagBytes, copy);
  return ready_ && EVP_CIPHER_CTX_ctrl(context_->ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), copy) == 1 &&
         EVP_CipherFinal_ex(context_->ctx, none, &out) == 1;
}

}  // namespace velmora::vault
