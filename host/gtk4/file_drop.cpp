#include "gtk/file_drop.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/protocol.h"
#include "gtk/app_window.h"
#include "gtk/gnome_copied_files.h"
#include "gtk/named_files_page.h"

namespace velmora::gtk {
namespace {

void tell_drag(AppWindow& window, const char* phase, double x, double y) {
  const nlohmann::json detail = {{"phase", phase}, {"x", x}, {"y", y}};
  window.send_page_event(bridge::protocol::kNativeDragEvent, detail);
}

GdkDragAction on_enter(GtkDropTarget*, double x, double y, gpointer self) {
  tell_drag(*static_cast<AppWindow*>(self), "enter", x, y);
  return GDK_ACTION_COPY;
}

GdkDragAction on_motion(GtkDropTarget*, double x, double y, gpointer self) {
  tell_drag(*static_cast<AppWindow*>(self), "over", x, y);
  return GDK_ACTION_COPY;
}

void on_leave(GtkDropTarget*, gpointer self) { tell_drag(*static_cast<AppWindow*>(self), "leave", 0, 0); }

gboolean on_drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer self) {
  auto& window = *static_cast<AppWindow*>(self);
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  std::vector<std::string> paths;
  std::vector<RefusedFile> remote;
  GSList* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value)));
  for (GSList* item = files; item; item = item->next) {
    GFile* file = G_FILE(item->data);
    g_autofree char* path = g_file_get_path(file);
    if (path) {
      paths.emplace_back(path);
    } else {
      // Not a local file (a network location the file manager shows): nothing the host reads.
      g_autofree char* uri = g_file_get_uri(file);
      g_autofree char* name = g_file_get_basename(file);
      remote.push_back({name ? name : uri, "not-local"});
    }
  }
  g_slist_free(files);
  // The drag's end reaches the page as the drop itself.
  hand_files_to_page(window, files::NamedBy::kDrop, paths, PagePoint{x, y}, remote);
  return TRUE;
}

}  // namespace

void take_file_drops(AppWindow& window) {
  read_gnome_copied_files_as_file_lists();
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // Capture phase: ahead of WebKit's own drop handling on the web view.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "enter", G_CALLBACK(on_enter), &window);
  g_signal_connect(target, "motion", G_CALLBACK(on_motion), &window);
  g_signal_connect(target, "leave", G_CALLBACK(on_leave), &window);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), &window);
  gtk_widget_add_controller(GTK_WIDGET(window.web_view()), GTK_EVENT_CONTROLLER(target));
}

}  // namespace velmora::gtk
