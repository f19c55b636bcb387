// The toolkit calls of the GTK 4 + WebKitGTK 6.0 backend.
#include "gtk/toolkit.h"

namespace velmora::gtk {

bool open_display() { return gtk_init_check(); }

void set_window_content(GtkWindow* window, GtkWidget* child) { gtk_window_set_child(window, child); }

void destroy_window(GtkWindow* window) { gtk_window_destroy(window); }

void minimize_window(GtkWindow* window) { gtk_window_minimize(window); }

int widget_width(GtkWidget* widget) { return gtk_widget_get_width(widget); }

int widget_height(GtkWidget* widget) { return gtk_widget_get_height(widget); }

bool window_is_fullscreen(GtkWindow* window) { return gtk_window_is_fullscreen(window); }

void wrap_message_text(GtkMessageDialog* dialog, int line_chars) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_LABEL(child)) continue;
    gtk_label_set_wrap(GTK_LABEL(child), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(child), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(child), line_chars);
  }
}

const char* gtk_text_domain() { return "gtk40"; }

GPtr<GtkFileFilter> new_file_filter() { return GPtr<GtkFileFilter>(gtk_file_filter_new()); }

void add_name_suffix(GtkFileFilter* filter, const std::string& suffix) {
  gtk_file_filter_add_suffix(filter, suffix.c_str());
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  g_autoptr(GListModel) files = gtk_file_chooser_get_files(chooser);
  for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
    g_autoptr(GFile) file = G_FILE(g_list_model_get_item(files, i));
    g_autofree char* path = g_file_get_path(file);
    if (path) paths.emplace_back(path);
  }
  return paths;
}

void set_chooser_folder(GtkFileChooser* chooser, const std::string& folder) {
  g_autoptr(GFile) file = g_file_new_for_path(folder.c_str());
  gtk_file_chooser_set_current_folder(chooser, file, nullptr);
}

WebProfile make_web_profile(const std::string& data_dir, const std::string& cache_dir) {
  WebKitNetworkSession* session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());
  return WebProfile{webkit_web_context_get_default(), GPtr<GObject>(G_OBJECT(session)), G_OBJECT(session)};
}

GPtr<WebKitWebView> new_web_view(const WebProfile& profile, WebKitUserContentManager* scripts) {
  return GPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "network-session", profile.storage.get(), "user-content-manager", scripts, nullptr))));
}

}  // namespace velmora::gtk
