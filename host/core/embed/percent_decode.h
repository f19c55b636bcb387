#pragma once

#include <string>
#include <string_view>

namespace velmora::embed {

// Replaces each "%XX" (two hex digits) by its byte. A "%" not followed by two
// hex digits stays as it is. The result may hold any bytes, including
// invalid UTF-8; callers that need text check it themselves.
std::string percent_decode(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace velmora::embed
