#include "test_host/toolkit.h"

namespace test_host {

const char* toolkit_name() { return "gtk4"; }

std::vector<GtkWindow*> visible_toplevels() {
  std::vector<GtkWindow*> out;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    g_autoptr(GObject) item = G_OBJECT(g_list_model_get_item(toplevels, i));
    if (GTK_IS_WINDOW(item) && gtk_widget_get_visible(GTK_WIDGET(item))) out.push_back(GTK_WINDOW(item));
  }
  return out;
}

bool is_file_chooser_dialog(GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); }

std::string chooser_folder(GtkFileChooser* chooser) {
  g_autoptr(GFile) folder = gtk_file_chooser_get_current_folder(chooser);
  g_autofree char* path = folder ? g_file_get_path(folder) : nullptr;
  return path ? path : "";
}

unsigned chooser_filter_count(GtkFileChooser* chooser) {
  g_autoptr(GListModel) filters = gtk_file_chooser_get_filters(chooser);
  return filters ? g_list_model_get_n_items(filters) : 0;
}

bool filter_takes(GtkFileFilter* filter, const char* name, const char* type) {
  g_autoptr(GFileInfo) info = g_file_info_new();
  g_file_info_set_display_name(info, name);
  g_file_info_set_content_type(info, type);
  return gtk_filter_match(GTK_FILTER(filter), info);
}

nlohmann::json message_labels(GtkMessageDialog* box) {
  nlohmann::json labels = nlohmann::json::array();
  GtkWidget* area = gtk_message_dialog_get_message_area(box);
  for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_LABEL(child) || !gtk_widget_get_visible(child)) continue;
    const int width = gtk_widget_get_width(child);
    int needed = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &needed, nullptr, nullptr, nullptr);
    labels.push_back({{"width", width}, {"height", gtk_widget_get_height(child)}, {"needed", needed}});
  }
  return labels;
}

nlohmann::json own_window_menu(GtkWindow*, WebKitWebView* view) {
  nlohmann::json labels = nlohmann::json::array();
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER_MENU(child) || !gtk_widget_get_visible(child)) continue;
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(child));
    for (int i = 0; model && i < g_menu_model_get_n_items(model); ++i) {
      g_autofree char* label = nullptr;
      if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) labels.push_back(label);
    }
  }
  return labels;
}

std::string renderer_name(GtkWindow* window) {
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  return renderer ? G_OBJECT_TYPE_NAME(renderer) : "";
}

}  // namespace test_host
