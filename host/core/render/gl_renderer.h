// Whether a GL renderer name is a software rasterizer.
#pragma once

#include <string_view>

namespace velmora::render {

// True for the names GL gives its software rasterizers (Mesa's llvmpipe,
// softpipe and swrast, lavapipe, Apple's and Microsoft's). On those, a web
// view painting through GL only emulates a GPU on the CPU: it compiles
// shaders for seconds after each start and paints slower than drawing on
// the CPU directly.
bool is_software_gl_renderer(std::string_view renderer);

}  // namespace velmora::render
