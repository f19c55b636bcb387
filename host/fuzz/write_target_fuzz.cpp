// The checks of a write before any byte is read: the path header (decoded,
// UTF-8, one of the window's writable paths) and the options header. A path
// let through is the very path that was checked, in normal form, so the file
// opened is the file the user chose.
#include <string>

#include "embed/percent_decode.h"
#include "files/file_write.h"
#include "files/writable_paths.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::files;
  using velmora::embed::is_valid_utf8;
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  velmora::fuzz::FuzzInput in(data, size);
  // Fields: path header, options header, then the paths chosen in the save dialog.
  const auto path_header = in.field();
  const auto options_header = in.field();
  WritablePaths writable;
  while (auto chosen = in.field()) writable.add(*chosen);

  const auto target = check_write_target(writable, path_header, options_header);
  if (!target) return 0;
  const std::string& path = target.value();
  VELMORA_FUZZ_CHECK(path_header.has_value(), whole);
  VELMORA_FUZZ_CHECK(writable.contains(path), whole);
  VELMORA_FUZZ_CHECK(!path.empty() && path.front() == '/', whole);
  VELMORA_FUZZ_CHECK(WritablePaths::normal_form(path) == path, whole);
  VELMORA_FUZZ_CHECK(is_valid_utf8(path), whole);
  VELMORA_FUZZ_CHECK(path.find('\0') == std::string::npos, whole);
  return 0;
}
