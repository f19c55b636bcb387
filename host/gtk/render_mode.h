// How this process draws its windows and web views: through the GPU, or on
// the CPU when the display's GL is only a software rasterizer (or missing).
#pragma once

#include <gio/gio.h>

#include <string>

namespace velmora::gtk {

struct RenderMode {
  std::string gl_renderer;  // empty when no GL context could be made
  bool on_cpu = false;
};

// Asks GDK for a GL context on the default display and reads its renderer
// name. Needs GTK initialised; takes a few milliseconds, once per process.
RenderMode detect_render_mode();

// Has GTK draw this process's windows with cairo instead of through GL,
// unless the user chose a renderer (GSK_RENDERER). It sets that variable, so
// it runs before the first window exists (GTK reads it once, for the first
// window) and before the host starts threads of its own.
void draw_windows_without_gl();

// Programs the host launches (a browser for a link) get the user's own
// environment: drops the renderer choice draw_windows_without_gl made for
// this process from `context`, leaving a GSK_RENDERER the user set.
void keep_renderer_choice_to_this_process(GAppLaunchContext* context);

}  // namespace velmora::gtk
