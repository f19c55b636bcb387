// Serving rules of the private origin: every request path, however encoded,
// is answered by an entry of the table (the start page when nothing else
// fits), never by anything outside it.
#include <string>

#include "embed/embedded_table.h"
#include "embed/serving.h"
#include "fuzz_input.h"

namespace velmora::embed {
EmbeddedTable fixture_table();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::embed;
  const std::string path(reinterpret_cast<const char*>(data), size);
  const EmbeddedTable table = fixture_table();
  const EmbeddedFile* entry = find_entry(table, path);
  VELMORA_FUZZ_CHECK(entry != nullptr, path);
  VELMORA_FUZZ_CHECK(entry >= table.data() && entry < table.data() + table.size(), path);

  const auto served = serve(table, path);
  VELMORA_FUZZ_CHECK(served.ok(), path);
  VELMORA_FUZZ_CHECK(served.value().path == entry->path, path);
  VELMORA_FUZZ_CHECK(served.value().bytes.size() == entry->original_size, path);
  VELMORA_FUZZ_CHECK(!served.value().content_type.empty(), path);
  return 0;
}
