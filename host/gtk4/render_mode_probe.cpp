// The GL probe of the GTK 4 backend: a GDK context on the default display.
#include <epoxy/gl.h>

#include "gtk/render_mode.h"
#include "gtk/webkit.h"
#include "render/gl_renderer.h"

namespace velmora::gtk {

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

}  // namespace velmora::gtk
