// The toolkit calls of the GTK 3 + WebKitGTK 4.1 backend.
#include "gtk/toolkit.h"

#include "gtk3/profile_layout.h"

namespace velmora::gtk {

bool open_display() { return gtk_init_check(nullptr, nullptr); }

void set_window_content(GtkWindow* window, GtkWidget* child) {
  gtk_widget_show(child);  // GTK 3 widgets start hidden
  gtk_container_add(GTK_CONTAINER(window), child);
}

void destroy_window(GtkWindow* window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void minimize_window(GtkWindow* window) { gtk_window_iconify(window); }

int widget_width(GtkWidget* widget) { return gtk_widget_get_allocated_width(widget); }

int widget_height(GtkWidget* widget) { return gtk_widget_get_allocated_height(widget); }

bool window_is_fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void wrap_message_text(GtkMessageDialog* dialog, int line_chars) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = children; item; item = item->next) {
    if (!GTK_IS_LABEL(item->data)) continue;
    GtkLabel* label = GTK_LABEL(item->data);
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(label, line_chars);
  }
  g_list_free(children);
}

const char* gtk_text_domain() { return "gtk30"; }

// GTK 3's filters start floating; a chooser that takes one would sink ours.
GPtr<GtkFileFilter> new_file_filter() {
  return GPtr<GtkFileFilter>(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
}

// GTK 3 has no suffix rule: a glob with each letter in both cases ("*.[vV]...").
void add_name_suffix(GtkFileFilter* filter, const std::string& suffix) {
  std::string pattern = "*.";
  for (const char c : suffix) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    pattern += lower == upper ? std::string(1, c) : std::string{'[', lower, upper, ']'};
  }
  gtk_file_filter_add_pattern(filter, pattern.c_str());
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    g_autofree char* path = g_file_get_path(G_FILE(item->data));
    if (path) paths.emplace_back(path);
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

void set_chooser_folder(GtkFileChooser* chooser, const std::string& folder) {
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
}

WebProfile make_web_profile(const std::string& data_dir, const std::string& cache_dir) {
  if (const auto failure = take_over_origin_storage(data_dir); !failure.empty()) {
    g_warning("the page's storage of the GTK 4 profile was not all moved:\n%s", failure.c_str());
  }
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  // The web process runs without WebKit's sandbox (the 4.1 API's default):
  // with it, a screen reader started after the app does not reach the page.
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  return WebProfile{context, GPtr<GObject>(G_OBJECT(context)), G_OBJECT(context)};
}

GPtr<WebKitWebView> new_web_view(const WebProfile& profile, WebKitUserContentManager* scripts) {
  return GPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context, "user-content-manager", scripts, nullptr))));
}

}  // namespace velmora::gtk
