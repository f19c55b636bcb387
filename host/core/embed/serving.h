// How a request for a path of the private origin becomes an answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "embed/embedded_table.h"
#include "result.h"

namespace velmora::embed {

struct ServedFile {
  std::string path;  // the table entry that answered, e.g. "/index.html"
  std::string content_type;
  std::vector<unsigned char> bytes;
};

// Finds the table entry for a request path (as it appears in the address,
// percent-encoded): trailing "/" removed, decoded, leading "/" removed, an
// empty path meaning "index.html"; a missing entry falls back to the path +
// ".html", the path + "/index.html", then "index.html".
const EmbeddedFile* find_entry(EmbeddedTable table, std::string_view request_path);

// find_entry, then decompression and the content type. Fails only when the
// table has no "/index.html" to fall back to, or an entry is damaged.
Result<ServedFile> serve(EmbeddedTable table, std::string_view request_path);

}  // namespace velmora::embed
