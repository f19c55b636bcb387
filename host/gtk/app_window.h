// One window "main": a GTK window whose only child is the web view showing
// the UI document. Each window has its own page and its own writable paths.
// It is the core's bridge::Window: a call keeps it until the call has
// answered, so it outlives its GTK window when the user closes that first.
#pragma once

#include <gtk/gtk.h>
#include "gtk/webkit.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_router.h"
#include "bridge/window.h"
#include "files/writable_paths.h"
#include "gtk/gobject_ptr.h"
#include "gtk/page_restart.h"
#include "gtk/window_frame.h"

namespace velmora::gtk {

class Shell;

class AppWindow final : public bridge::Window, public std::enable_shared_from_this<AppWindow> {
 public:
  // `address`: the page to show (the start page, or it with a share link's query).
  AppWindow(Shell& shell, GtkApplication* app, const std::string& address);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;
  ~AppWindow() override;

  const std::string& label() const override { return label_; }
  const std::shared_ptr<files::WritablePaths>& writable_paths() const override { return writable_; }
  const std::shared_ptr<files::NamedFiles>& named_files() const override { return named_; }
  bool alive() const override { return window_ != nullptr; }
  void send_page_event(const std::string& name, const nlohmann::json& detail) override;
  void when_page_ends(std::function<void()> task) override;
  void arm_file_answer(const std::vector<std::string>& paths) override;

  // nullptr once the window has closed.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_.get(); }
  Shell& shell() const { return shell_; }
  // The page's title bar as the window's frame; nullptr once the window has
  // closed, or where the window keeps the window manager's frame.
  WindowFrame* frame() const { return frame_.get(); }

  // Runs `task` once the page has loaded (at once if it has).
  void when_loaded(std::function<void()> task);

  // The open AppWindow of a web view, or nullptr for a view that is not ours.
  static std::shared_ptr<AppWindow> from_web_view(WebKitWebView* view);
  // The window whose page made the call, or nullptr once it has closed.
  static AppWindow* of(const bridge::Invocation& call);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  // Tells the user, once the page has come back, that it was restarted.
  void report_restart(PageEnd why);
  // Runs what waits for the page that was showing to go.
  void end_page();

  Shell& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  // The window's reference on its view: the view must outlive every use of
  // it here, including the window's "destroy", which GTK emits after it has
  // already dropped the view as its child.
  GPtr<WebKitWebView> web_view_;
  std::shared_ptr<files::WritablePaths> writable_ = std::make_shared<files::WritablePaths>();
  std::shared_ptr<files::NamedFiles> named_ = std::make_shared<files::NamedFiles>();
  std::unique_ptr<WindowFrame> frame_;
  bool loaded_once_ = false;
  std::optional<PageEnd> restarted_because_;  // set from a web-process end until the page is back
  std::vector<std::function<void()>> after_load_;
  std::vector<std::function<void()>> at_page_end_;
};

// Every page event goes out here: the protocol's script (bridge/protocol.h)
// run in `view`'s page. AppWindow::send_page_event sends through it.
void send_page_event_to(WebKitWebView* view, std::string_view name, const nlohmann::json& detail);

}  // namespace velmora::gtk
