#include "files/gnome_copied_files.h"

#include <algorithm>
#include <cctype>

#include "embed/percent_decode.h"

namespace velmora::files {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The next line of `text`, without its end (LF, or CRLF); `text` moves past it.
std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Whether an escape in `encoded` stands for a byte a path part cannot hold,
// or a control character stands there unescaped (no URI holds one).
bool holds_forbidden_byte(std::string_view encoded) {
  if (std::any_of(encoded.begin(), encoded.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return true;
  }
  for (std::size_t at = encoded.find('%'); at != std::string_view::npos; at = encoded.find('%', at + 1)) {
    const std::string_view escape = encoded.substr(at, 3);
    if (equals_ignoring_case(escape, "%2f") || escape == "%00") return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> local_path_of_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  if (!starts_with_ignoring_case(uri, kScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  if (rest.find('#') != std::string_view::npos) return std::nullopt;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_case(host, "localhost")) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/') || holds_forbidden_byte(rest)) return std::nullopt;
  return embed::percent_decode(rest);
}

std::optional<CopiedFiles> parse_gnome_copied_files(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  const std::string_view action = next_line(text);
  CopiedFiles copied;
  if (action == "copy") {
    copied.action = CopiedAction::kCopy;
  } else if (action == "cut") {
    copied.action = CopiedAction::kCut;
  } else {
    return std::nullopt;
  }
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (line.empty()) continue;
    copied.files.push_back({std::string(line), local_path_of_file_uri(line)});
  }
  return copied;
}

}  // namespace velmora::files
