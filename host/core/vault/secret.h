// Wiping secrets once used: the bytes of a password or key are overwritten
// (OPENSSL_cleanse, which the compiler cannot drop) before their memory goes
// back to the allocator, where a core dump would still find them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora::vault {

// Overwrites the whole buffer of `text` (its capacity, not only its length) and empties it.
void wipe(std::string& text);
void wipe(std::vector<unsigned char>& bytes);
// Wipes the string `value[name]` of an object, and each string of an array there.
void wipe_member(nlohmann::json& value, const char* name);

}  // namespace velmora::vault
