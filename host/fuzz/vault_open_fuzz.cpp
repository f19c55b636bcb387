// A whole open of a fuzzed .vault with a fixed password ("fuzz"), decrypted
// into a private staging folder and placed in a target folder (this build
// derives keys in one iteration). A failure leaves nothing in either folder;
// a success leaves exactly the recovered file, whose size the open reports.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_files.h"
#include "fuzz_input.h"
#include "vault/open.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velmora::fuzz::FuzzFolder folder;
  static const bool made = ::mkdir(folder.path("out").c_str(), 0700) == 0;
  (void)made;
  const std::string input(reinterpret_cast<const char*>(data), size);
  folder.write("doc.vault", data, size);

  velmora::vault::OpenRequest request;
  request.vault_path = folder.path("doc.vault");
  request.target_path = folder.path("out/file.bin");
  request.staging_folder = folder.path("staging");
  request.password = "fuzz";
  request.now_ms = 1714557600000LL;  // 2024-05-01T10:00:00.000Z
  velmora::vault::JobControl control;
  control.piece_bytes = 96;  // a few pieces even for small documents
  const auto opened = velmora::vault::open_vault(request, control);

  const auto out = folder.names("out");
  VELMORA_FUZZ_CHECK(folder.names("staging").empty(), input);
  if (!opened.ok()) {
    VELMORA_FUZZ_CHECK(out.empty(), input);
    return 0;
  }
  VELMORA_FUZZ_CHECK(out == std::vector<std::string>{"file.bin"}, input);
  struct stat facts {};
  VELMORA_FUZZ_CHECK(::stat(request.target_path.c_str(), &facts) == 0, input);
  VELMORA_FUZZ_CHECK(static_cast<std::uint64_t>(facts.st_size) == opened.value().size, input);
  folder.remove("out/file.bin");
  return 0;
}
