// What the test host reads of GTK's own windows, per toolkit (toolkit_gtk4.cpp,
// toolkit_gtk3.cpp): the two name these calls differently.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtk/webkit.h"

namespace test_host {

// "gtk4" or "gtk3".
const char* toolkit_name();
// The visible toplevel windows of this process.
std::vector<GtkWindow*> visible_toplevels();
bool is_file_chooser_dialog(GtkWindow* window);
std::string chooser_folder(GtkFileChooser* chooser);
unsigned chooser_filter_count(GtkFileChooser* chooser);
// Whether `filter` takes a file named `name` of type `type`.
bool filter_takes(GtkFileFilter* filter, const char* name, const char* type);
// The label of each visible line of a message box: its width, its height and
// the height it needs at that width.
nlohmann::json message_labels(GtkMessageDialog* box);
// The labels of the window menu the host shows itself for `window`, empty when none shows.
nlohmann::json own_window_menu(GtkWindow* window, WebKitWebView* view);
// The class of the renderer drawing `window`; GTK 3 draws with cairo, always.
std::string renderer_name(GtkWindow* window);

}  // namespace test_host
