#include "embed/content_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace velmora::embed {
namespace {

struct TypeRow {
  std::string_view extension;
  std::string_view type;
};

constexpr TypeRow kTypes[] = {
    {"html", "text/html"},      {"htm", "text/html"},         {"css", "text/css"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"}, {"json", "application/json"}, {"map", "application/json"}, {"svg", "image/svg+xml"},
    {"png", "image/png"},       {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
    {"webp", "image/webp"},     {"ico", "image/x-icon"},      {"woff2", "font/woff2"},     {"woff", "font/woff"},
    {"ttf", "font/ttf"},        {"otf", "font/otf"},          {"txt", "text/plain"},       {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& row : kTypes) {
    if (row.extension == ext) return row.type;
  }
  return "application/octet-stream";
}

}  // namespace velmora::embed
