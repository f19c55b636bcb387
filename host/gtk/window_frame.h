// The window's frame is the page's: the window draws no title bar of its own
// (client-side decorations with an empty header, so GTK keeps the resize
// edges and, where the display composites, the shadow), and the page's title
// bar acts for it through the window bridge (embed/page_scripts.h): its
// controls, a drag that moves the window, a right click for the window menu.
// A close the desktop asks for (its close button, Alt+F4) asks the page
// first (bridge/close_request.h).
#pragma once

#include "gtk/webkit.h"

#include <memory>
#include <string>

#include "bridge/close_request.h"

namespace velmora::gtk {

class WindowFrame {
 public:
  // Frames `window`, whose only child is `view`.
  WindowFrame(GtkWindow* window, WebKitWebView* view);
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;
  ~WindowFrame();

  // Hands the press the page's title bar took to the window manager as a
  // move, while the primary button is still down. False when there is no
  // such press any more (released before the page's call arrived).
  bool start_move();
  // The window menu at the press of the secondary button on the title bar:
  // the window manager's where it has one, else the host's (in `lang`).
  bool show_menu(const std::string& lang);

  // The toolkit's signals: a press on the window (kept for a move or a menu
  // the page asks for), and a close the desktop asks for: whether the
  // window stays open while the page is asked.
  void remember_press(GdkEvent* event);
  bool keep_open_on_close();

 private:
  struct EventUnref {
    void operator()(GdkEvent* event) const;
  };
  using HeldEvent = std::unique_ptr<GdkEvent, EventUnref>;

  void ask_page_to_close();
  void settle(bridge::CloseRequests::Step step);

  GtkWindow* window_;
  WebKitWebView* view_;
  GObject* presses_ = nullptr;  // GTK 4: the window's event controller
  HeldEvent last_press_;
  bridge::CloseRequests close_;
  guint close_timeout_ = 0;
  // Lets a late answer of the page find out that this frame is gone.
  std::shared_ptr<WindowFrame*> self_ = std::make_shared<WindowFrame*>(this);
};

}  // namespace velmora::gtk
