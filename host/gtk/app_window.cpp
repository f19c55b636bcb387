#include "gtk/app_window.h"

#include <utility>

#include "gtk/file_drop.h"
#include "gtk/shell.h"
#include "gtk/window_icon.h"

namespace velmora::gtk {
namespace {

constexpr const char* kWindowKey = "velmora-app-window";

WebKitUserContentManager* page_scripts_for(const Shell& shell) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Only the host's own pages get the bridge (and its key).
  static const char* const kOwnPages[] = {"velmora://app/*", nullptr};
  for (const auto& source : shell.page_scripts()) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPages, nullptr);
    webkit_user_content_manager_add_script(manager, script);
  }
  return manager;
}

}  // namespace

AppWindow::AppWindow(Shell& shell, GtkApplication* app, const std::string& address)
    : shell_(shell), label_(shell.config().window.label) {
  const config::WindowConfig& cfg = shell.config().window;
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, cfg.title.c_str());
  gtk_window_set_default_size(window_, cfg.width, cfg.height);
  gtk_window_set_resizable(window_, cfg.resizable);
  gtk_window_set_decorated(window_, cfg.decorations);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
  attach_window_icon(window_);

  g_autoptr(WebKitUserContentManager) scripts = page_scripts_for(shell);
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", shell.network_session(),
                                           "user-content-manager", scripts, nullptr));
  g_object_set_data(G_OBJECT(web_view_), kWindowKey, this);
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, cfg.developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  if (shell.render_mode().on_cpu) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  gtk_window_set_child(window_, GTK_WIDGET(web_view_));
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  take_file_drops(*this);

  webkit_web_view_load_uri(web_view_, address.c_str());
  gtk_window_present(window_);
}

AppWindow::~AppWindow() {
  if (web_view_) g_object_set_data(G_OBJECT(web_view_), kWindowKey, nullptr);
}

std::shared_ptr<AppWindow> AppWindow::from_web_view(WebKitWebView* view) {
  if (!view) return nullptr;
  auto* window = static_cast<AppWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
  return window ? window->shared_from_this() : nullptr;
}

AppWindow* AppWindow::of(const bridge::Invocation& call) {
  auto* window = dynamic_cast<AppWindow*>(call.window.get());
  return window && window->alive() ? window : nullptr;
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  g_object_set_data(G_OBJECT(window->web_view_), kWindowKey, nullptr);
  window->web_view_ = nullptr;
  window->window_ = nullptr;
  window->shell_.forget_window(window);
}

void AppWindow::when_loaded(std::function<void()> task) {
  if (loaded_once_) return task();
  after_load_.push_back(std::move(task));
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* window = static_cast<AppWindow*>(self);
  window->loaded_once_ = true;
  for (auto& task : std::exchange(window->after_load_, {})) task();
}

void AppWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  if (!window->loaded_once_) {
    window->shell_.fail(std::string("the web view could not start (its web process ") + why + ")");
    return;
  }
  // The page's data is in the profile; a fresh page is better than a blank window.
  g_printerr("velmora: the page's web process %s; reloading\n", why);
  webkit_web_view_reload(view);
}

}  // namespace velmora::gtk
