// The readers of JavaScript values the rules use: Number() of a text or of a
// parsed JSON value, and the moments the page takes as timestamps. No input
// throws; a plain decimal literal reads as strtod reads it (JavaScript's
// Number rounds as IEEE doubles do); a moment of years 0 to 9999 prints as
// the format's timestamp, which reads back as the same moment. (Not beyond:
// the page has no date in a month whose last day lies past the time range,
// so "+275760-09" reads, but not the "+275760-09-01T..." it prints as.)
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "vault/js_values.h"
#include "vault/limits.h"

namespace {

// An unsigned decimal literal as StrUnsignedDecimalLiteral has it, without
// "Infinity": digits, an optional fraction, an optional exponent.
bool plain_decimal(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  std::size_t count = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const double number = velmora::vault::js_string_to_number(input);
  if (plain_decimal(input) && input.size() < 400) {
    const double expected = std::strtod(input.c_str(), nullptr);
    VELMORA_FUZZ_CHECK(number == expected || (std::isnan(number) && std::isnan(expected)), input);
  }

  const auto value = nlohmann::ordered_json::parse(input, nullptr, false);
  if (!value.is_discarded()) (void)velmora::vault::js_number(value);

  if (const auto moment = velmora::vault::parse_moment(input)) {
    const std::string printed = velmora::vault::iso_timestamp(*moment);
    if (printed.size() == 24) {
      const auto again = velmora::vault::parse_moment(printed);
      VELMORA_FUZZ_CHECK(again && *again == *moment, input);
      VELMORA_FUZZ_CHECK(velmora::vault::is_format_timestamp(printed), input);
    }
  }
  return 0;
}
