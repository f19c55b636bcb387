// GTK 3: the web view is already a drag destination (WebKit's own); the host
// adds its file formats to it and answers a drag that carries files before
// WebKit's handlers run, leaving every other drag to WebKit.
#include "gtk/file_drop.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/protocol.h"
#include "files/gnome_copied_files.h"
#include "gtk/app_window.h"
#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/named_files_page.h"

namespace velmora::gtk {
namespace {

constexpr guint kFileDrop = 0x7e1a;  // our targets' info, apart from WebKit's

// The formats a file manager offers files in, the first one offered wins.
const GtkTargetEntry kFileTargets[] = {
    {const_cast<char*>("text/uri-list"), 0, kFileDrop},
    {const_cast<char*>("x-special/gnome-copied-files"), 0, kFileDrop},
};

struct DropState {
  AppWindow* window = nullptr;
  GtkTargetList* targets = nullptr;
  bool inside = false;      // "enter" told for the drag now over the view
  bool dropping = false;    // a drop whose data is on its way
  guint pending_leave = 0;  // GTK 3 sends "drag-leave" just before "drag-drop"
  PagePoint point;
};

void tell_drag(AppWindow& window, const char* phase, double x, double y) {
  const nlohmann::json detail = {{"phase", phase}, {"x", x}, {"y", y}};
  window.send_page_event(bridge::protocol::kNativeDragEvent, detail);
}

GdkAtom file_target(GtkWidget* view, GdkDragContext* context, const DropState& state) {
  return gtk_drag_dest_find_target(view, context, state.targets);
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  auto& state = CallbackData<DropState>::borrow(data);
  if (file_target(view, context, state) == GDK_NONE) return FALSE;  // WebKit's drag
  guard_callback("following a drag", [&] {
    if (state.pending_leave) {
      g_source_remove(state.pending_leave);
      state.pending_leave = 0;
    }
    tell_drag(*state.window, state.inside ? "over" : "enter", x, y);
    state.inside = true;
  });
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean tell_leave(gpointer data) {
  auto& state = CallbackData<DropState>::borrow(data);
  state.pending_leave = 0;
  guard_callback("a drag leaving", [&] {
    if (state.inside && !state.dropping) tell_drag(*state.window, "leave", 0, 0);
    state.inside = false;
  });
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto& state = CallbackData<DropState>::borrow(data);
  // A drop that follows at once makes this leave the drop itself.
  if (state.inside && !state.pending_leave) state.pending_leave = g_idle_add(tell_leave, data);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  auto& state = CallbackData<DropState>::borrow(data);
  const GdkAtom target = file_target(view, context, state);
  if (target == GDK_NONE) return FALSE;
  state.dropping = true;
  state.point = PagePoint{static_cast<double>(x), static_cast<double>(y)};
  gtk_drag_get_data(view, context, target, time);
  return TRUE;
}

// The dropped files in either format: local paths, and what names no local file.
struct Dropped {
  std::vector<std::string> paths;
  std::vector<RefusedFile> remote;
};

// Not a local file (a network location the file manager shows): nothing the host reads.
RefusedFile not_local(const std::string& uri) {
  g_autoptr(GFile) file = g_file_new_for_uri(uri.c_str());
  g_autofree char* name = g_file_get_basename(file);
  return {name ? name : uri, "not-local"};
}

Dropped files_of(GtkSelectionData* selection) {
  Dropped dropped;
  g_autofree char* target = gdk_atom_name(gtk_selection_data_get_target(selection));
  if (g_strcmp0(target, "text/uri-list") == 0) {
    g_auto(GStrv) listed = gtk_selection_data_get_uris(selection);
    for (char** uri = listed; uri && *uri; ++uri) {
      g_autoptr(GFile) file = g_file_new_for_uri(*uri);
      g_autofree char* path = g_file_get_path(file);
      if (path) {
        dropped.paths.emplace_back(path);
      } else {
        dropped.remote.push_back(not_local(*uri));
      }
    }
    return dropped;
  }
  const guchar* bytes = gtk_selection_data_get_data(selection);
  const int length = gtk_selection_data_get_length(selection);
  if (!bytes || length <= 0) return dropped;
  const auto copied = files::parse_gnome_copied_files(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  if (!copied) return dropped;
  for (const auto& file : copied->files) {
    if (file.path) {
      dropped.paths.push_back(*file.path);
    } else {
      dropped.remote.push_back(not_local(file.uri));
    }
  }
  return dropped;
}

void on_data(GtkWidget* view, GdkDragContext* context, int, int, GtkSelectionData* selection, guint info, guint time,
             gpointer data) {
  auto& state = CallbackData<DropState>::borrow(data);
  if (info != kFileDrop || !state.dropping) return;  // WebKit's
  g_signal_stop_emission_by_name(view, "drag-data-received");
  state.dropping = false;
  state.inside = false;
  bool taken = false;
  guard_callback("taking dropped files", [&] {
    const auto [paths, remote] = files_of(selection);
    taken = !paths.empty() || !remote.empty();
    // The drag's end reaches the page as the drop itself.
    hand_files_to_page(*state.window, files::NamedBy::kDrop, paths, state.point, remote);
  });
  gtk_drag_finish(context, taken, FALSE, time);
}

void forget(gpointer data, GClosure*) {
  const auto state = CallbackData<DropState>::take(data);
  if (state->pending_leave) g_source_remove(state->pending_leave);
  gtk_target_list_unref(state->targets);
}

}  // namespace

void take_file_drops(AppWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  GtkTargetList* own = gtk_drag_dest_get_target_list(view);
  if (own) {
    gtk_target_list_add_table(own, kFileTargets, G_N_ELEMENTS(kFileTargets));
  } else {
    gtk_drag_dest_set(view, static_cast<GtkDestDefaults>(0), kFileTargets, G_N_ELEMENTS(kFileTargets), GDK_ACTION_COPY);
  }
  DropState state;
  state.window = &window;
  state.targets = gtk_target_list_new(kFileTargets, G_N_ELEMENTS(kFileTargets));
  gpointer data = CallbackData<DropState>::give(state);
  // Connected before WebKit's class handlers run: a file drag is answered here.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), data);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), data);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), data);
  g_signal_connect_data(view, "drag-data-received", G_CALLBACK(on_data), data, forget, G_CONNECT_DEFAULT);
}

}  // namespace velmora::gtk
