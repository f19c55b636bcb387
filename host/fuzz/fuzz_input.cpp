#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace velmora::fuzz {

void violated(const char* property, std::string_view input) {
  std::fprintf(stderr, "property violated: %s\ninput (%zu bytes): ", property, input.size());
  for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace velmora::fuzz
