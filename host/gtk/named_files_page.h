// Telling a window's page about files the user named in it. Each file is
// checked (a regular, readable file), registered in the window's NamedFiles
// and announced to the page by its token, name, size, type and modification
// time (as a File's lastModified, so the page can match a File it holds) through the
// page event `velmora:named-files`. Dropped and given files also arm the
// window's file-chooser answer, through which the page takes them as
// disk-backed Files (gtk/file_chooser.h); the page reads a named file's bytes,
// when it must, with files.read. Files that cannot be read are announced by
// name with the reason, for the page to say so in the user's language.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/named_files.h"

namespace velmora::gtk {

class AppWindow;

struct PagePoint {
  double x = 0;
  double y = 0;
};

struct RefusedFile {
  std::string name;
  std::string reason;
};

// `point`: where a drop landed, in the page's coordinates; `refused`: files
// turned away before any check (not on this machine); `view`: "create" when
// a given file goes to Create whatever its name (velmora --create). Returns
// the paths that were accepted (checked, registered, announced), in order.
std::vector<std::string> hand_files_to_page(AppWindow& window, files::NamedBy origin,
                                            const std::vector<std::string>& paths,
                                            std::optional<PagePoint> point = std::nullopt,
                                            const std::vector<RefusedFile>& refused = {}, const std::string& view = {});

// A refused command-line argument (a foreign link, a bad file URI), by its text.
void tell_page_refused_argument(AppWindow& window, const std::string& argument, const std::string& reason);

}  // namespace velmora::gtk
