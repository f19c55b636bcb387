// Wiping secrets once used: the bytes of a password or key are overwritten
// (OPENSSL_cleanse, which the compiler cannot drop) before their memory goes
// back to the allocator, where a core dump would still find them.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

namespace velmora::vault {

// Overwrites the whole buffer of `text` (its capacity, not only its length) and empties it.
void wipe(std::string& text);
void wipe(std::vector<unsigned char>& bytes);
// Wipes the string `value[name]` of an object, and each string of an array there.
void wipe_member(nlohmann::json& value, const char* name);

// Overwrites `size` bytes at `data` (a buffer about to be freed or reused).
void wipe_bytes(void* data, std::size_t size);

// An allocator whose memory is wiped before it goes back.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  explicit WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}
  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    wipe_bytes(data, count * sizeof(T));
    std::allocator<T>().deallocate(data, count);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

// Parses JSON text that may carry a password, as nlohmann::json::parse does
// (a discarded value when it is not JSON): every buffer the parser itself
// fills and frees (its token text, the strings and containers it builds
// before they are copied out) is wiped as it goes. The copies in the answer
// are the caller's to wipe (wipe_member).
nlohmann::json parse_secret_json(std::span<const unsigned char> text);

}  // namespace velmora::vault
