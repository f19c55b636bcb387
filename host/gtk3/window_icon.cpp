#include "gtk/window_icon.h"

#include "icon/padlock.h"

namespace velmora::gtk {

constexpr icon::PixelIcon kWindowIconRgba = icon::pixel_icon_rgba();
static_assert(kWindowIconRgba.size() == 1024);

void attach_window_icon(GtkWindow* window) {
  // The pixels are static: the pixbuf borrows them.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_data(kWindowIconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize,
                                                         kIconSize, kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
}

}  // namespace velmora::gtk
