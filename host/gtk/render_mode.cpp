#include "gtk/render_mode.h"

#include <atomic>

namespace velmora::gtk {
namespace {

std::atomic<bool> renderer_chosen_here{false};

}  // namespace

void draw_windows_without_gl() {
  // GTK reads the variable once, when it makes the first window's renderer.
  if (g_getenv("GSK_RENDERER")) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  renderer_chosen_here = true;
}

void keep_renderer_choice_to_this_process(GAppLaunchContext* context) {
  if (renderer_chosen_here && context) g_app_launch_context_unsetenv(context, "GSK_RENDERER");
}

}  // namespace velmora::gtk
