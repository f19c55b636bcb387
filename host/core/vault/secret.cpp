#include "vault/secret.h"

#include <openssl/crypto.h>

namespace velmora::vault {

void wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

void wipe(std::vector<unsigned char>& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.capacity());
  bytes.clear();
}

void wipe_member(nlohmann::json& value, const char* name) {
  if (!value.is_object()) return;
  const auto found = value.find(name);
  if (found == value.end()) return;
  if (found->is_string()) wipe(found->get_ref<std::string&>());
  if (found->is_array()) {
    for (auto& item : *found) {
      if (item.is_string()) wipe(item.get_ref<std::string&>());
    }
  }
}

}  // namespace velmora::vault
