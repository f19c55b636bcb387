#include "gtk/window_icon.h"

#include "icon/padlock.h"

namespace velmora::gtk {
namespace {

void on_realize(GtkWidget* widget, gpointer) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!GDK_IS_TOPLEVEL(surface)) return;
  g_autoptr(GBytes) bytes = g_bytes_new_static(kWindowIconRgba.data(), kWindowIconRgba.size());
  g_autoptr(GdkTexture) texture =
      gdk_memory_texture_new(kIconSize, kIconSize, GDK_MEMORY_R8G8B8A8, bytes, gsize{kIconSize} * 4);
  GList icons{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &icons);
}

}  // namespace

constexpr icon::PixelIcon kWindowIconRgba = icon::pixel_icon_rgba();
static_assert(kWindowIconRgba.size() == 1024);

void attach_window_icon(GtkWindow* window) {
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), nullptr);
}

}  // namespace velmora::gtk
