// Percent-decoding of request paths and write targets, and the UTF-8 check
// that guards every path before it is used or sent back as JSON.
#include <nlohmann/json.hpp>
#include <string>

#include "embed/percent_decode.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = velmora::embed::percent_decode(input);
  VELMORA_FUZZ_CHECK(decoded.size() <= input.size(), input);

  // Every byte written as %XX decodes back to itself.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : input) encoded += {'%', kHex[c >> 4], kHex[c & 15]};
  VELMORA_FUZZ_CHECK(velmora::embed::percent_decode(encoded) == input, input);

  // The check agrees with the JSON writer the replies go through: text it
  // passes can be dumped, text it refuses cannot.
  const bool valid = velmora::embed::is_valid_utf8(input);
  bool dumped = true;
  try {
    (void)nlohmann::json(input).dump();
  } catch (const nlohmann::json::type_error&) {
    dumped = false;
  }
  VELMORA_FUZZ_CHECK(valid == dumped, input);
  return 0;
}
