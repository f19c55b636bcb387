// GTK and WebKitGTK as this backend is built against: GTK 4 with WebKitGTK
// 6.0 (host/gtk4/), or GTK 3 with WebKitGTK 4.1 (host/gtk3/, which defines
// VELMORA_WEBKIT_4_1). The two APIs name their shared calls alike; what
// differs is behind gtk/toolkit.h.
#pragma once

#include <gtk/gtk.h>

#if defined(VELMORA_WEBKIT_4_1)
#include <webkit2/webkit2.h>
#else
#include <webkit/webkit.h>
#endif
