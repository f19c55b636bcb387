// The window frame's toolkit part in GTK 3: a CSD window with an empty
// header, presses kept from the window's button-press-event, the move and
// the window menu through the GdkWindow.
#include <utility>

#include "config/host_texts.h"
#include "gtk/callback_guard.h"
#include "gtk/window_frame.h"

namespace velmora::gtk {
namespace {

// The host's window menu where the window manager shows none of its own, in
// the interface language.
void show_own_menu(GtkWindow* window, GdkEvent* press, const std::string& lang) {
  using config::HostText;
  GtkWidget* menu = gtk_menu_new();
  const auto item = [&](HostText text, void (*act)(GtkWindow*)) {
    GtkWidget* entry = gtk_menu_item_new_with_label(std::string(config::host_text(lang, text)).c_str());
    g_signal_connect_swapped(entry, "activate", G_CALLBACK(act), window);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  };
  const bool maximized = gtk_window_is_maximized(window);
  item(maximized ? HostText::kMenuRestore : HostText::kMenuMaximize,
       maximized ? gtk_window_unmaximize : gtk_window_maximize);
  item(HostText::kMenuMinimize, gtk_window_iconify);
  item(HostText::kMenuClose, gtk_window_close);
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
  // Destroyed once it has closed and its chosen item has run.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add(
                         [](gpointer data) -> gboolean {
                           guard_callback("removing the window menu", [&] { gtk_widget_destroy(GTK_WIDGET(data)); });
                           return G_SOURCE_REMOVE;
                         },
                         shell);
                   }),
                   nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), press);
}

gboolean on_press(GtkWidget*, GdkEvent* event, gpointer self) {
  static_cast<WindowFrame*>(self)->remember_press(event);
  return GDK_EVENT_PROPAGATE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<WindowFrame*>(self)->keep_open_on_close();
}

}  // namespace

void WindowFrame::EventUnref::operator()(GdkEvent* event) const { gdk_event_free(event); }

WindowFrame::WindowFrame(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
  // An empty, hidden header: the window is client-side decorated (no frame
  // from the window manager) and shows no title bar of its own.
  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_window_set_titlebar(window_, header);
  // Every press reaches the page, and is kept for a move or a menu it asks for.
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

WindowFrame::~WindowFrame() {
  if (close_timeout_) g_source_remove(close_timeout_);
  // The window and its view may outlive the frame by a moment.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void WindowFrame::remember_press(GdkEvent* event) {
  if (event->type == GDK_BUTTON_PRESS) last_press_ = HeldEvent(gdk_event_copy(event));
}

bool WindowFrame::start_move() {
  GdkEvent* press = last_press_.get();
  if (!press || press->button.button != GDK_BUTTON_PRIMARY) return false;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDevice* device = gdk_event_get_device(press);
  if (!surface || !device) return false;
  GdkModifierType buttons{};
  gdk_window_get_device_position(surface, device, nullptr, nullptr, &buttons);
  if (!(buttons & GDK_BUTTON1_MASK)) return false;  // let go before the page's call arrived
  // From where the press was: the point under the pointer stays under it.
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, static_cast<int>(press->button.x_root),
                             static_cast<int>(press->button.y_root), press->button.time);
  last_press_.reset();
  return true;
}

bool WindowFrame::show_menu(const std::string& lang) {
  GdkEvent* press = last_press_.get();
  if (!press || press->button.button != GDK_BUTTON_SECONDARY) return false;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!surface) return false;
  HeldEvent held = std::exchange(last_press_, HeldEvent());
  if (gdk_window_show_window_menu(surface, held.get())) return true;
  show_own_menu(window_, held.get(), lang);
  return true;
}

}  // namespace velmora::gtk
