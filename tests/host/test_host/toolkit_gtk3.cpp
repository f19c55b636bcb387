#include "test_host/toolkit.h"

namespace test_host {

const char* toolkit_name() { return "gtk3"; }

std::vector<GtkWindow*> visible_toplevels() {
  std::vector<GtkWindow*> out;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) out.push_back(GTK_WINDOW(item->data));
  }
  g_list_free(toplevels);
  return out;
}

bool is_file_chooser_dialog(GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); }

std::string chooser_folder(GtkFileChooser* chooser) {
  g_autofree char* path = gtk_file_chooser_get_current_folder(chooser);
  return path ? path : "";
}

unsigned chooser_filter_count(GtkFileChooser* chooser) {
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  const unsigned count = g_slist_length(filters);
  g_slist_free(filters);
  return count;
}

bool filter_takes(GtkFileFilter* filter, const char* name, const char* type) {
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_MIME_TYPE);
  info.display_name = name;
  info.mime_type = type;
  return gtk_file_filter_filter(filter, &info);
}

nlohmann::json message_labels(GtkMessageDialog* box) {
  nlohmann::json labels = nlohmann::json::array();
  GtkWidget* area = gtk_message_dialog_get_message_area(box);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = children; item; item = item->next) {
    GtkWidget* child = GTK_WIDGET(item->data);
    if (!GTK_IS_LABEL(child) || !gtk_widget_get_visible(child)) continue;
    const int width = gtk_widget_get_allocated_width(child);
    int needed = 0;
    gtk_widget_get_preferred_height_for_width(child, width, &needed, nullptr);
    labels.push_back({{"width", width}, {"height", gtk_widget_get_allocated_height(child)}, {"needed", needed}});
  }
  g_list_free(children);
  return labels;
}

nlohmann::json own_window_menu(GtkWindow* window, WebKitWebView*) {
  nlohmann::json labels = nlohmann::json::array();
  for (GList* menu = gtk_menu_get_for_attach_widget(GTK_WIDGET(window)); menu; menu = menu->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(menu->data))) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu->data));
    for (GList* item = items; item; item = item->next) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
      if (label) labels.push_back(label);
    }
    g_list_free(items);
  }
  return labels;
}

std::string renderer_name(GtkWindow*) { return ""; }

}  // namespace test_host
