// The "x-special/gnome-copied-files" offers of a drag or a paste, from any
// program on the desktop: whatever the bytes, the parser keeps to its format
// and every local path it yields is absolute, without a NUL, and written as
// a file URI again reads back as itself.
#include <string>
#include <string_view>

#include "files/gnome_copied_files.h"
#include "fuzz_input.h"

namespace {

using velmora::files::local_path_of_file_uri;
using velmora::files::parse_gnome_copied_files;

void check_path(const std::string& path, std::string_view uri, std::string_view input) {
  VELMORA_FUZZ_CHECK(path.starts_with('/'), input);
  VELMORA_FUZZ_CHECK(path.find('\0') == std::string::npos, input);
  VELMORA_FUZZ_CHECK(path.size() <= uri.size(), input);
  // Every byte of the path escaped but "/": the same path again.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded = "file://";
  for (unsigned char c : path) {
    if (c == '/') {
      encoded += '/';
    } else {
      encoded += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  VELMORA_FUZZ_CHECK(local_path_of_file_uri(encoded) == path, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The whole input as one URI.
  if (const auto path = local_path_of_file_uri(input)) check_path(*path, input, input);

  const auto copied = parse_gnome_copied_files(input);
  if (!copied) {
    VELMORA_FUZZ_CHECK(!input.starts_with("copy\n") && !input.starts_with("cut\n"), input);
    return 0;
  }
  VELMORA_FUZZ_CHECK(input.starts_with("copy") || input.starts_with("cut"), input);
  std::string again = copied->action == velmora::files::CopiedAction::kCopy ? "copy" : "cut";
  for (const auto& file : copied->files) {
    VELMORA_FUZZ_CHECK(!file.uri.empty(), input);
    VELMORA_FUZZ_CHECK(file.uri.find('\n') == std::string::npos, input);
    VELMORA_FUZZ_CHECK(file.path == local_path_of_file_uri(file.uri), input);
    if (file.path) check_path(*file.path, file.uri, input);
    again += "\r\n" + file.uri;  // CRLF: a URI may end in a CR of its own
  }
  again += "\r\n";
  // What it read, written back in the format, reads the same.
  const auto reread = parse_gnome_copied_files(again);
  VELMORA_FUZZ_CHECK(reread && reread->action == copied->action && reread->files.size() == copied->files.size(), input);
  for (std::size_t i = 0; i < copied->files.size(); ++i) {
    VELMORA_FUZZ_CHECK(reread->files[i].uri == copied->files[i].uri, input);
  }
  return 0;
}
