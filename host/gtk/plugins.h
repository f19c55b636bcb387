// The shell's three plug-ins, registered in this order at start-up:
// link opener, native dialogs, file system.
#pragma once

#include "gtk/shell.h"

namespace velmora::gtk {

Plugin link_opener_plugin(const ShellServices& services);
Plugin native_dialogs_plugin(const ShellServices& services);
Plugin file_system_plugin(const ShellServices& services);
// The window bridge of the page's title bar, and the page's language.
Plugin window_frame_plugin();

// The shell's own modules: application information and window queries.
void register_core_operations(bridge::CommandRouter& router, const config::AppConfig& config);

}  // namespace velmora::gtk
