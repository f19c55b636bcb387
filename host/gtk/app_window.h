// One window "main": a GTK window whose only child is the web view showing
// the UI document. Each window has its own page and its own writable paths.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "files/writable_paths.h"

namespace velmora::gtk {

class Shell;

class AppWindow {
 public:
  AppWindow(Shell& shell, GtkApplication* app);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;
  ~AppWindow();

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  const std::string& label() const { return label_; }
  const std::shared_ptr<files::WritablePaths>& writable_paths() const { return writable_; }
  Shell& shell() const { return shell_; }

  // The AppWindow of a web view, or nullptr for a view that is not ours.
  static AppWindow* from_web_view(WebKitWebView* view);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  Shell& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::shared_ptr<files::WritablePaths> writable_ = std::make_shared<files::WritablePaths>();
  bool loaded_once_ = false;
};

}  // namespace velmora::gtk
