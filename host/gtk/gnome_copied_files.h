// GNOME's file manager offers files as "x-special/gnome-copied-files"
// ("copy" or "cut", then one URI a line). GTK reads "text/uri-list" as a
// file list but not this format, so both backends read it themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::gtk {

// The URIs of "copy\nfile:///a\nfile:///b": every line after the first (the
// action), blank lines and line ends (LF or CRLF) left out.
std::vector<std::string> gnome_copied_uris(std::string_view text);

// GTK 4: once registered, a file-list drop target takes this format as well.
void read_gnome_copied_files_as_file_lists();

}  // namespace velmora::gtk
