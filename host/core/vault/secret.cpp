#include "vault/secret.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <map>
#include <utility>

namespace velmora::vault {
namespace {

// The parser's own value type: its strings, containers and token text are
// allocated by WipingAllocator.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SecretJson = nlohmann::basic_json<std::map, std::vector, SecretString, bool, std::int64_t, std::uint64_t, double,
                                        WipingAllocator>;

nlohmann::json copied_out(const SecretJson& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      nlohmann::json object = nlohmann::json::object();
      for (auto member = value.begin(); member != value.end(); ++member) {
        object[std::string(member.key().data(), member.key().size())] = copied_out(member.value());
      }
      return object;
    }
    case nlohmann::json::value_t::array: {
      nlohmann::json array = nlohmann::json::array();
      for (const auto& item : value) array.push_back(copied_out(item));
      return array;
    }
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const SecretString&>();
      return std::string(text.data(), text.size());
    }
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
      return value.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    case nlohmann::json::value_t::discarded:
      return nlohmann::json(nlohmann::json::value_t::discarded);
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::null:
      break;
  }
  return nullptr;
}

}  // namespace

void wipe_bytes(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

nlohmann::json parse_secret_json(std::span<const unsigned char> text) {
  const SecretJson parsed = SecretJson::parse(text.begin(), text.end(), nullptr, false);
  return copied_out(parsed);
}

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
