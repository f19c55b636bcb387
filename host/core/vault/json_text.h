// JSON text of a string exactly as the page's JSON.stringify writes it:
// quotes, backslash and the controls escaped (\b \t \n \f \r, others as
// lowercase \u00xx), every other character as it is, U+2028 and U+2029
// included. Bytes that are not UTF-8 become U+FFFD, as the page's text
// decoder makes them.
#pragma once

#include <string>
#include <string_view>

namespace velmora::vault {

std::string quote_json(std::string_view utf8);

}  // namespace velmora::vault
