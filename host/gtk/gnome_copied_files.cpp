#include "gtk/gnome_copied_files.h"

#include <utility>

namespace velmora::gtk {

std::vector<std::string> gnome_copied_uris(std::string_view text) {
  std::vector<std::string> uris;
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::exchange(first, false) || line.empty()) continue;
    uris.push_back(std::move(line));
  }
  return uris;
}

}  // namespace velmora::gtk
