#include "vault/json_text.h"

#include <nlohmann/json.hpp>

namespace velmora::vault {

std::string quote_json(std::string_view utf8) {
  // nlohmann's replacement of broken sequences (one U+FFFD per maximal
  // subpart) is the one the WHATWG decoder makes; the tests hold both to it.
  return nlohmann::json(std::string(utf8)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmora::vault
