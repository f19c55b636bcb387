#pragma once

#include <string_view>

namespace velmora::embed {

// The MIME type of a served file, from its name's extension (case-insensitive).
std::string_view content_type_for(std::string_view path);

}  // namespace velmora::embed
