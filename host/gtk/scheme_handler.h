// The private origin velmora://app/: the embedded files, and the page's
// calls to the host as POST velmora://app/__ipc/<operation>.
#pragma once

#include "gtk/webkit.h"

namespace velmora::gtk {

class Shell;

inline constexpr const char* kScheme = "velmora";
inline constexpr const char* kHost = "app";

void register_private_scheme(WebKitWebContext* context, Shell& shell);

}  // namespace velmora::gtk
