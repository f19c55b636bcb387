// The window frame's toolkit part in GTK 4: a CSD window with an empty
// header, presses kept through a legacy event controller, the move and the
// window menu through the GdkToplevel.
#include <utility>

#include "config/host_texts.h"
#include "gtk/callback_guard.h"
#include "gtk/window_frame.h"

namespace velmora::gtk {
namespace {

// A point of the window's surface in the coordinates of `widget`.
graphene_point_t surface_point_in(GtkWidget* widget, double x, double y) {
  GtkNative* native = gtk_widget_get_native(widget);
  double sx = 0;
  double sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  double wx = x - sx;
  double wy = y - sy;
  gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, wx, wy, &wx, &wy);
  return GRAPHENE_POINT_INIT(static_cast<float>(wx), static_cast<float>(wy));
}

// The host's window menu where the window manager shows none of its own:
// GTK's window actions, in the interface language.
void show_own_menu(GtkWindow* window, GtkWidget* anchor, graphene_point_t at, const std::string& lang) {
  using config::HostText;
  g_autoptr(GMenu) menu = g_menu_new();
  const bool maximized = gtk_window_is_maximized(window);
  g_menu_append(
      menu, std::string(config::host_text(lang, maximized ? HostText::kMenuRestore : HostText::kMenuMaximize)).c_str(),
      "window.toggle-maximized");
  g_menu_append(menu, std::string(config::host_text(lang, HostText::kMenuMinimize)).c_str(), "window.minimize");
  g_menu_append(menu, std::string(config::host_text(lang, HostText::kMenuClose)).c_str(), "window.close");
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu));
  gtk_widget_set_parent(popover, anchor);
  const GdkRectangle rect{static_cast<int>(at.x), static_cast<int>(at.y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rect);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  // Taken off its parent once closed, after the chosen action has run.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* closed, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer data) -> gboolean {
                           guard_callback("removing the window menu", [&] { gtk_widget_unparent(GTK_WIDGET(data)); });
                           return G_SOURCE_REMOVE;
                         },
                         closed, nullptr);
                   }),
                   nullptr);
  gtk_popover_popup(GTK_POPOVER(popover));
}

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
  if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS) static_cast<WindowFrame*>(self)->remember_press(event);
  return GDK_EVENT_PROPAGATE;
}

gboolean on_close_request(GtkWindow*, gpointer self) { return static_cast<WindowFrame*>(self)->keep_open_on_close(); }

}  // namespace

void WindowFrame::EventUnref::operator()(GdkEvent* event) const { gdk_event_unref(event); }

WindowFrame::WindowFrame(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
  // An empty, hidden header: the window is client-side decorated (no frame
  // from the window manager) and shows no title bar of its own.
  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_visible(header, FALSE);
  gtk_window_set_titlebar(window_, header);
  // The window's size is its page's: the border GTK draws around it to take
  // resize drags where nothing composites (no shadow to take them) comes on top.
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window_));
  GtkBorder padding{};
  GtkBorder border{};
  gtk_style_context_get_padding(style, &padding);
  gtk_style_context_get_border(style, &border);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  if (width > 0 && height > 0) {
    gtk_window_set_default_size(window_, width + padding.left + padding.right + border.left + border.right,
                                height + padding.top + padding.bottom + border.top + border.bottom);
  }

  // Every press reaches the page, and is kept for a move or a menu it asks for.
  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  g_signal_connect(presses, "event", G_CALLBACK(on_event), this);
  gtk_widget_add_controller(GTK_WIDGET(window_), presses);
  presses_ = G_OBJECT(presses);
  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
}

WindowFrame::~WindowFrame() {
  if (close_timeout_) g_source_remove(close_timeout_);
  // The window and its controller may outlive the frame by a moment.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(presses_, this);
}

void WindowFrame::remember_press(GdkEvent* event) { last_press_ = HeldEvent(gdk_event_ref(event)); }

bool WindowFrame::start_move() {
  GdkEvent* press = last_press_.get();
  if (!press || gdk_button_event_get_button(press) != GDK_BUTTON_PRIMARY) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  GdkDevice* device = gdk_event_get_device(press);
  if (!surface || !device || !GDK_IS_TOPLEVEL(surface)) return false;
  double x = 0;
  double y = 0;
  GdkModifierType buttons{};
  gdk_surface_get_device_position(surface, device, &x, &y, &buttons);
  if (!(buttons & GDK_BUTTON1_MASK)) return false;  // let go before the page's call arrived
  // From where the press was: the point under the pointer stays under it.
  gdk_event_get_position(press, &x, &y);
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), device, GDK_BUTTON_PRIMARY, x, y, gdk_event_get_time(press));
  last_press_.reset();
  return true;
}

bool WindowFrame::show_menu(const std::string& lang) {
  GdkEvent* press = last_press_.get();
  if (!press || gdk_button_event_get_button(press) != GDK_BUTTON_SECONDARY) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return false;
  HeldEvent held = std::exchange(last_press_, HeldEvent());
  if (gdk_toplevel_show_window_menu(GDK_TOPLEVEL(surface), held.get())) return true;
  double x = 0;
  double y = 0;
  gdk_event_get_position(held.get(), &x, &y);
  show_own_menu(window_, GTK_WIDGET(view_), surface_point_in(GTK_WIDGET(view_), x, y), lang);
  return true;
}

}  // namespace velmora::gtk
