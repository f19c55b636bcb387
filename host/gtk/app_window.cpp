#include "gtk/app_window.h"

#include <memory>
#include <string_view>
#include <utility>

#include "bridge/protocol.h"
#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/file_chooser.h"
#include "gtk/file_drop.h"
#include "gtk/message_box.h"
#include "gtk/named_files_page.h"
#include "gtk/shell.h"
#include "gtk/toolkit.h"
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

// The page asks `navigator.storage.estimate()` whether the store has room for
// a large vault before reading it back; WebKitGTK ships the Storage API off.
void enable_storage_estimate(WebKitSettings* settings) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "StorageAPI" || id == "StorageAPIEstimate") webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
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
  web_view_ = new_web_view(shell.web_profile(), scripts);
  WebKitWebView* view = web_view_.get();
  g_object_set_data(G_OBJECT(view), kWindowKey, this);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, cfg.developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  if (shell.render_mode().on_cpu) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  enable_storage_estimate(settings);

  set_window_content(window_, GTK_WIDGET(view));
  if (cfg.page_frame) frame_ = std::make_unique<WindowFrame>(window_, view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  take_file_drops(*this);
  answer_file_choosers(*this);

  webkit_web_view_load_uri(view, address.c_str());
  gtk_window_present(window_);
}

AppWindow::~AppWindow() {
  if (!web_view_) return;
  g_signal_handlers_disconnect_by_data(web_view_.get(), this);
  g_object_set_data(G_OBJECT(web_view_.get()), kWindowKey, nullptr);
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
  guard_callback("closing a window", [&] {
    auto* window = static_cast<AppWindow*>(self);
    window->frame_.reset();
    // The view is no longer the window's child but still alive: the window holds it.
    WebKitWebView* view = window->web_view_.get();
    g_signal_handlers_disconnect_by_data(view, window);
    g_object_set_data(G_OBJECT(view), kWindowKey, nullptr);
    window->web_view_ = GPtr<WebKitWebView>();
    window->window_ = nullptr;
    window->end_page();
    window->shell_.forget_window(window);
  });
}

void AppWindow::when_page_ends(std::function<void()> task) {
  if (!alive()) return task();
  at_page_end_.push_back(std::move(task));
}

void AppWindow::arm_file_answer(const std::vector<std::string>& paths) { arm_chooser_answer(*this, paths); }

void AppWindow::end_page() {
  for (auto& task : std::exchange(at_page_end_, {})) task();
}

void AppWindow::send_page_event(const std::string& name, const nlohmann::json& detail) {
  if (alive()) send_page_event_to(web_view(), name, detail);
}

void send_page_event_to(WebKitWebView* view, std::string_view name, const nlohmann::json& detail) {
  const std::string script = bridge::protocol::page_event_script(name, detail);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void AppWindow::when_loaded(std::function<void()> task) {
  if (loaded_once_) return task();
  after_load_.push_back(std::move(task));
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  guard_callback("a page load", [&] {
    auto* window = static_cast<AppWindow*>(self);
    // A new load replaces the page, and with it whatever the old one was in the middle of.
    if (event == WEBKIT_LOAD_STARTED) window->end_page();
    if (event != WEBKIT_LOAD_FINISHED) return;
    window->loaded_once_ = true;
    if (const auto why = std::exchange(window->restarted_because_, std::nullopt)) window->report_restart(*why);
    for (auto& task : std::exchange(window->after_load_, {})) task();
  });
}

void AppWindow::report_restart(PageEnd why) {
  // The page reloaded reads its language from its own settings: ask it, and
  // answer in that language, or in both when it cannot say.
  struct Asked {
    GPtr<GtkWindow> window;
    PageEnd why;
    std::string title;
  };
  webkit_web_view_evaluate_javascript(
      web_view_.get(), "document.documentElement.lang", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Asked> asked = CallbackData<Asked>::take(data);
        guard_callback("telling of a page restart", [&] {
          g_autoptr(JSCValue) value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          g_autofree char* lang = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
          show_message_box(asked->window.get(), asked->title, page_restart_message(lang ? lang : "", asked->why));
        });
      },
      CallbackData<Asked>::give(Asked{GPtr<GtkWindow>::ref(window_), why, shell_.config().product_name}));
}

void AppWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  guard_callback("restarting a page", [&] {
    auto* window = static_cast<AppWindow*>(self);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                           : "was ended";
    if (!window->loaded_once_) {
      window->shell_.fail(std::string("the web view could not start (its web process ") + why + ")");
      return;
    }
    // The page's data is in the profile; a fresh page is better than a blank
    // window, but what was under way in the page is lost: the user is told.
    g_printerr("velmora: the page's web process %s; reloading\n", why);
    window->restarted_because_ = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? PageEnd::kCrashed
                                 : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEnd::kOutOfMemory
                                                                                      : PageEnd::kEnded;
    webkit_web_view_reload(view);
  });
}

}  // namespace velmora::gtk
