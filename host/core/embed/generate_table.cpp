// Build-time generator: compresses every file under the given folders with
// Brotli (quality 11) and writes a C++ source that defines the embedded table.
//
//   generate_table <output.cpp> <function-name> <folder> [<folder>...]
//
// Later folders add to earlier ones; a path present in two folders keeps the
// later folder's file.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_text(const fs::path& path) {
  static const char* const kText[] = {".html", ".htm", ".css", ".js", ".mjs", ".json", ".svg", ".txt", ".map"};
  const auto ext = path.extension().string();
  return std::any_of(std::begin(kText), std::end(kText), [&](const char* t) { return ext == t; });
}

std::vector<unsigned char> compress(const std::vector<unsigned char>& input, bool text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) size = input.size() + 1024;
  std::vector<unsigned char> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             input.size(), input.data(), &size, out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// Escapes a path for a C++ string literal (paths are plain, but stay safe).
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: generate_table <output.cpp> <function-name> <folder>...\n";
    return 2;
  }
  try {
    std::map<std::string, fs::path> files;  // sorted by served path
    for (int i = 3; i < argc; ++i) {
      const fs::path root = argv[i];
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files["/" + entry.path().lexically_relative(root).generic_string()] = entry.path();
      }
    }
    if (files.empty()) throw std::runtime_error("no files to embed");

    std::string out;
    out += "// Generated at build time; do not edit.\n#include \"embed/embedded_table.h\"\n\nnamespace {\n";
    std::string rows;
    std::size_t index = 0;
    for (const auto& [path, source] : files) {
      const auto raw = read_file(source);
      const auto packed = compress(raw, is_text(source));
      out += "const unsigned char kFile" + std::to_string(index) + "[] = {";
      for (std::size_t i = 0; i < packed.size(); ++i) {
        if (i % 24 == 0) out += "\n";
        out += std::to_string(packed[i]) + ",";
      }
      out += "};\n";
      rows += "    {" + literal(path) + ", kFile" + std::to_string(index) + ", sizeof kFile" + std::to_string(index) +
              ", " + std::to_string(raw.size()) + "u},\n";
      ++index;
    }
    out += "constexpr velmora::embed::EmbeddedFile kFiles[] = {\n" + rows + "};\n}  // namespace\n\n";
    out += "namespace velmora::embed {\nEmbeddedTable " + std::string(argv[2]) +
           "() { return EmbeddedTable(kFiles); }\n}  // namespace velmora::embed\n";

    // Write through a temporary file so an interrupted build never leaves half a table.
    const fs::path target = argv[1];
    const fs::path temp = target.string() + ".tmp";
    {
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      file << out;
      if (!file) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, target);
  } catch (const std::exception& e) {
    std::cerr << "generate_table: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
