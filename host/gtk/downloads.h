// Browser downloads of the page (blob links, the PDF recap): saved to the
// user's download folder under a name that overwrites nothing.
#pragma once

#include "gtk/webkit.h"

#include <string>

namespace velmora::gtk {

// The XDG download folder, or ~/Downloads when none is configured.
std::string download_folder();

// `source`: what announces the profile's downloads ("download-started").
void handle_downloads(GObject* source);

}  // namespace velmora::gtk
