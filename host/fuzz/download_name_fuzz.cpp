// Names of browser downloads: whatever the page suggests, the name written
// into the download folder is one safe file name of at most 200 bytes.
#include <set>
#include <string>

#include "embed/percent_decode.h"
#include "files/download_name.h"
#include "fuzz_input.h"

namespace {

void check_name(const std::string& name, std::string_view input) {
  using velmora::files::kMaxDownloadNameBytes;
  VELMORA_FUZZ_CHECK(!name.empty(), input);
  VELMORA_FUZZ_CHECK(name.size() <= kMaxDownloadNameBytes, input);
  VELMORA_FUZZ_CHECK(velmora::embed::is_valid_utf8(name), input);
  VELMORA_FUZZ_CHECK(name != "." && name != "..", input);
  VELMORA_FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos, input);
  for (unsigned char c : name) VELMORA_FUZZ_CHECK(c >= 0x20 && c != 0x7f, input);
  VELMORA_FUZZ_CHECK(name.front() != ' ', input);
  VELMORA_FUZZ_CHECK(name.back() != ' ' && name.back() != '.', input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte says how many names are taken already; the rest is the suggestion.
  const unsigned taken = size ? data[0] % 12 : 0;
  const std::string_view suggested = size ? input.substr(1) : input;

  check_name(velmora::files::sanitize_download_name(suggested), input);
  // A suggestion that already ends like " (3)" may be proposed again as a
  // counted name; the folder's answer for it stays the same, so that is harmless.
  std::set<std::string> in_folder;
  const auto name = velmora::files::unique_download_name(suggested, [&](const std::string& candidate) {
    check_name(candidate, input);
    if (in_folder.count(candidate)) return true;
    if (in_folder.size() < taken) return in_folder.insert(candidate).second;
    return false;
  });
  check_name(name, input);
  VELMORA_FUZZ_CHECK(in_folder.count(name) == 0, input);
  VELMORA_FUZZ_CHECK(in_folder.size() == taken, input);
  return 0;
}
