// The 16 x 16 RGBA window icon, compiled into the host.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>

#include "icon/padlock.h"

namespace velmora::gtk {

inline constexpr int kIconSize = icon::kPixelSize;
extern const icon::PixelIcon kWindowIconRgba;

// Gives the window's surface the icon once it exists (X11 shows it; on
// Wayland the desktop file's icon applies).
void attach_window_icon(GtkWindow* window);

}  // namespace velmora::gtk
