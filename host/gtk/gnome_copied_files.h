// "x-special/gnome-copied-files" for GTK 4's drop targets: the format itself
// is read by the core (files/gnome_copied_files.h), for both backends.
#pragma once

namespace velmora::gtk {

// GTK 4: once registered, a file-list drop target takes this format as well.
void read_gnome_copied_files_as_file_lists();

}  // namespace velmora::gtk
