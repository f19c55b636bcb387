#include "vault/limits.h"

#include <algorithm>

#include "vault/js_values.h"

namespace velmora::vault {

bool is_format_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:mm:ss.sssZ
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  // A real moment: the text must be the one that moment prints as (no 30 February, no hour 24).
  const auto moment = parse_moment(text);
  return moment && iso_timestamp(*moment) == text;
}

std::optional<std::string> seal_members_fault(std::string_view file_name, std::string_view media_type,
                                              const std::optional<std::string>& expires_at) {
  if (file_name.size() > kMaxFileNameBytes) return "the file name is longer than 4096 bytes";
  if (media_type.size() > kMaxMediaTypeChars) return "the media type is longer than 255 characters";
  if (!std::all_of(media_type.begin(), media_type.end(), [](char c) { return c >= 0x20 && c <= 0x7e; })) {
    return "the media type holds characters other than printable ASCII";
  }
  if (expires_at && !expires_at->empty() && !is_format_timestamp(*expires_at)) {
    return "the expiry is not a timestamp of the form YYYY-MM-DDTHH:mm:ss.sssZ";
  }
  return std::nullopt;
}

}  // namespace velmora::vault
