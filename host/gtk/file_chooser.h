// A page's <input type=file> asks the host for files. The host answers it
// itself: it shows the shell's open dialog, registers each chosen file in the
// window's named files and tells the page their tokens (velmora:named-files,
// origin "chooser") before the input gets its File objects, so the page can
// have the host seal or open a chosen file without ever seeing its path.
//
// Files dropped on the window or given on the command line reach the page the
// same way, as the disk-backed Files of an input (nothing is read until the
// page reads it): the host arms the window's next chooser request with those
// files, the page clicks its own hidden input (ui/host/host-files.js) while
// it handles their announcement, and the armed request is answered at once,
// with no dialog.
#pragma once

#include <string>
#include <vector>

namespace velmora::gtk {

class AppWindow;

void answer_file_choosers(AppWindow& window);

// Arms `window`'s next chooser request with `paths`: files the user named in
// this window that the host has just checked and registered. The answer is
// used once, only by a request for several files with no type filter (the
// page's hidden input; none of the page's own inputs asks so), and only
// within a few seconds; any other request shows the dialog as before.
void arm_chooser_answer(AppWindow& window, const std::vector<std::string>& paths);

}  // namespace velmora::gtk
