/*
 * Maps a request path to an entry of the embedded table and inflates it. serve relies on
 * find_entry, which normalises the path and tries candidates in order, so an unknown path gets the
 * start page instead of an error.
 */
#include "embed/serving.h"

#include "embed/brotli_inflate.h"
#include "embed/content_type.h"
#include "embed/percent_decode.h"

namespace velmora::embed {
namespace {

const EmbeddedFile* lookup(EmbeddedTable table, const std::string& path) {
  for (const auto& file : table) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace

const EmbeddedFile* find_entry(EmbeddedTable table, std::string_view request_path) {
  // Trimmed before decoding, so a final "%2F" is not removed here.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // The order decides between entries: "docs" tries "/docs", then "/docs.html", then
  // "/docs/index.html".
  for (const auto& candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (const auto* file = lookup(table, candidate)) return file;
  }
  return nullptr;
}

Result<ServedFile> serve(EmbeddedTable table, std::string_view request_path) {
  const auto* file = find_entry(table, request_path);
  if (file == nullptr) return Error{"the embedded table has no /index.html"};
  auto bytes = inflate(*file);
  if (!bytes) return Error{bytes.error()};
  return ServedFile{std::string(file->path), std::string(content_type_for(file->path)), std::move(bytes).value()};
}

}  // namespace velmora::embed
