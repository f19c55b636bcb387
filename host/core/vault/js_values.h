// How the page's script reads the rule members of a parsed document, for the
// same verdicts here: JavaScript's Number() of a JSON value, and the moments
// that the page accepts as timestamps.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace velmora::vault {

// Number(value) for a value that came out of JSON text: null 0, booleans 0
// and 1, texts read as numeric literals (NaN when they are not one), arrays
// through their joined text, objects NaN.
double js_number(const nlohmann::ordered_json& value);
// Number(text).
double js_string_to_number(std::string_view utf8);

// Milliseconds since the epoch of an ISO 8601 date or date-time in the forms
// every JavaScript engine reads alike (a date alone is UTC, a date-time
// without an offset is local time), or nullopt when the text is not one.
std::optional<std::int64_t> parse_moment(std::string_view text);

// Date.prototype.toISOString: YYYY-MM-DDTHH:mm:ss.sssZ.
std::string iso_timestamp(std::int64_t ms);

}  // namespace velmora::vault
