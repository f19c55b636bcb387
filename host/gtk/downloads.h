// Browser downloads of the page (blob links, the PDF recap): saved to the
// user's download folder under a name that overwrites nothing.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace velmora::gtk {

// The XDG download folder, or ~/Downloads when none is configured.
std::string download_folder();

void handle_downloads(WebKitNetworkSession* session);

}  // namespace velmora::gtk
