#include "render/gl_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace velmora::render {
namespace {

TEST(GlRendererTest, TellsSoftwareRasterizersFromGpus) {
  const std::pair<std::string, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa OffScreen swrast", true},
      {"Software Rasterizer", true},
      {"Apple Software Renderer", true},
      {"Microsoft Basic Render Driver", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) Xe Graphics)", false},
      {"LLVMPIPE (LLVM 17.0.0, 128 bits)", true},
      {"", false},
  };
  for (const auto& [name, software] : cases) EXPECT_EQ(is_software_gl_renderer(name), software) << name;
}

}  // namespace
}  // namespace velmora::render
