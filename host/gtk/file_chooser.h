// A page's <input type=file> asks the host for files. The host answers it
// itself: it shows the shell's open dialog, registers each chosen file in the
// window's named files and tells the page their tokens (velmora:named-files,
// origin "chooser") before the input gets its File objects, so the page can
// have the host seal or open a chosen file without ever seeing its path.
#pragma once

namespace velmora::gtk {

class AppWindow;

void answer_file_choosers(AppWindow& window);

}  // namespace velmora::gtk
