// The files the host carries inside itself: path -> Brotli-compressed bytes.
// A generated source defines one table per build (see generate_table.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velmora::embed {

struct EmbeddedFile {
  std::string_view path;  // starts with "/"
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t original_size;
};

using EmbeddedTable = std::span<const EmbeddedFile>;

// Defined by the generated source of the UI document.
EmbeddedTable ui_table();

}  // namespace velmora::embed
