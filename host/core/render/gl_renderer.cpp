#include "render/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace velmora::render {

bool is_software_gl_renderer(std::string_view renderer) {
  std::string name(renderer);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 7> kSoftware = {
      "llvmpipe",
      "softpipe",
      "swrast",
      "lavapipe",
      "software rasterizer",
      "software renderer",
      "microsoft basic render driver",
  };
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

}  // namespace velmora::render
