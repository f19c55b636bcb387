#include "gtk/render_mode.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <atomic>

#include "render/gl_renderer.h"

namespace velmora::gtk {
namespace {

std::atomic<bool> renderer_chosen_here{false};

}  // namespace

RenderMode detect_render_mode() {
  RenderMode mode;
  GdkDisplay* display = gdk_display_get_default();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkGLContext) context = display ? gdk_display_create_gl_context(display, &error) : nullptr;
  if (context && gdk_gl_context_realize(context, &error)) {
    gdk_gl_context_make_current(context);
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) mode.gl_renderer = name;
    gdk_gl_context_clear_current();
  }
  // No GL at all leaves WebKit nothing to accelerate with either.
  mode.on_cpu = mode.gl_renderer.empty() || render::is_software_gl_renderer(mode.gl_renderer);
  return mode;
}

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
