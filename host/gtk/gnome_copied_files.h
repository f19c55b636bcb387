// GNOME's file manager offers files as "x-special/gnome-copied-files"
// ("copy" or "cut", then one URI a line). GDK reads "text/uri-list" as a
// file list but not this format; once registered here, a file-list drop
// target takes it as well.
#pragma once

namespace velmora::gtk {

void read_gnome_copied_files_as_file_lists();

}  // namespace velmora::gtk
