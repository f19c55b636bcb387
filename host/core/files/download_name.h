// File names for browser downloads saved to the download folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora::files {

inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// A safe single file name from the page's suggestion: no folder parts, no
// control characters, not "." or "..", at most 200 bytes (cut on a UTF-8
// character boundary, keeping the extension); "download" when nothing is left.
std::string sanitize_download_name(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... for which
// `taken` is false; each candidate stays within 200 bytes.
std::string unique_download_name(std::string_view suggested, const std::function<bool(const std::string&)>& taken);

}  // namespace velmora::files
