// What differs between the two toolkits this backend runs on. Everything
// else in gtk/ is compiled once against each; gtk4/ (GTK 4 + WebKitGTK 6.0)
// and gtk3/ (GTK 3 + WebKitGTK 4.1) each implement these, with the drop
// target (gtk/file_drop.h), the window icon and the GL probe
// (gtk/render_mode.h).
#pragma once

#include <string>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "gtk/webkit.h"

namespace velmora::gtk {

// Opens the default display; false when there is none.
bool open_display();

// Makes `child` the window's only child and shows it.
void set_window_content(GtkWindow* window, GtkWidget* child);
void destroy_window(GtkWindow* window);
void minimize_window(GtkWindow* window);

// A widget's allocated size, in logical pixels.
int widget_width(GtkWidget* widget);
int widget_height(GtkWidget* widget);
bool window_is_fullscreen(GtkWindow* window);

// Wraps the text of a message dialog at `line_chars`, between characters
// where a word (a path) is longer than a line.
void wrap_message_text(GtkMessageDialog* dialog, int line_chars);

// The gettext domain of GTK's own strings ("gtk40", "gtk30").
const char* gtk_text_domain();

// A new file filter held by its one (non-floating) reference.
GPtr<GtkFileFilter> new_file_filter();
// Has `filter` take any name ending in "." + `suffix` (ASCII), in any case.
void add_name_suffix(GtkFileFilter* filter, const std::string& suffix);
// The local paths of the files chosen in `chooser` (those without one are left out).
std::vector<std::string> chosen_paths(GtkFileChooser* chooser);
void set_chooser_folder(GtkFileChooser* chooser, const std::string& folder);

// The web side of the profile: where the private scheme is registered, what
// keeps the profile's data folders, and what announces downloads.
struct WebProfile {
  WebKitWebContext* context = nullptr;
  GPtr<GObject> storage;
  GObject* downloads = nullptr;
};

// The profile keeping its data in `data_dir` and its cache in `cache_dir`.
WebProfile make_web_profile(const std::string& data_dir, const std::string& cache_dir);

// A web view of `profile` running `scripts`; the caller holds its reference.
GPtr<WebKitWebView> new_web_view(const WebProfile& profile, WebKitUserContentManager* scripts);

}  // namespace velmora::gtk
