// State of one running host process shared by its windows.
#pragma once

#include <gtk/gtk.h>
#include "gtk/webkit.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call_key.h"
#include "bridge/command_router.h"
#include "config/app_config.h"
#include "embed/inflated_files.h"
#include "files/save_folders.h"
#include "gtk/app.h"
#include "gtk/desktop_settings.h"
#include "gtk/gobject_ptr.h"
#include "gtk/render_mode.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {

class AppWindow;

// A plug-in of the shell: its page script (if any) and its operations.
struct Plugin {
  std::string name;
  std::string page_script;  // empty: none
  std::function<void(bridge::CommandRouter&)> register_operations;
};

class Shell {
 public:
  Shell(const bridge::CallKey& key, ShellServices services);

  // Start-up steps, called in this order by run_app.
  void register_plugin(Plugin plugin);
  void install_command_router();
  void set_config(config::AppConfig config);
  void register_core_modules();

  const bridge::CallKey& key() const { return key_; }
  const bridge::CommandRouter& router() const { return router_; }
  const config::AppConfig& config() const { return config_; }
  embed::InflatedFiles& files() { return *files_; }
  const ShellServices& services() const { return services_; }
  GtkApplication* application() const { return app_; }
  // The web views' profile (after prepare_web).
  const WebProfile& web_profile() const { return web_; }
  // Decided once at start-up; every window and web view follows it.
  const RenderMode& render_mode() const { return render_mode_; }
  void set_render_mode(RenderMode mode) { render_mode_ = std::move(mode); }

  // What the desktop prefers, read once after the display is up; pages get it
  // for a first start (their scripts are made after this is set).
  void set_desktop_preferences(DesktopPreferences preferences) { desktop_ = std::move(preferences); }
  const DesktopPreferences& desktop_preferences() const { return desktop_; }
  // The interface language ("it" or "en") the host's own words follow: the
  // one a page last reported, else the one kept from an earlier run, else
  // the desktop's, else Italian.
  std::string interface_language() const;
  // A page reports its language; it is kept in the profile's settings too.
  void set_interface_language(const std::string& lang);

  // Page scripts in injection order: the desktop's preferences, bridge
  // setup, global bridge object, then each plug-in's script in registration order.
  std::vector<std::string> page_scripts() const;
  std::string start_address() const;  // velmora://app/ + the window's url
  // Decompresses the start page on a worker thread while the display and
  // the web process come up, so its first request finds it ready.
  void prefetch_start_page();

  // Creates the pieces every window shares (scheme, web profile, the
  // profile's settings file) once.
  void prepare_web(GtkApplication* app, const std::string& data_dir, const std::string& cache_dir);
  // The folders last saved to, per kind of file (after prepare_web).
  const files::SaveFolders& save_folders() const { return *save_folders_; }
  // A window showing the start page, or the start page with `query` (a share link's).
  AppWindow& open_window(const std::string& query = "");
  void forget_window(AppWindow* window);
  // The most recently opened window still open, or nullptr.
  AppWindow* newest_window() const { return windows_.empty() ? nullptr : windows_.back().get(); }
  std::size_t window_count() const { return windows_.size(); }

  // A start-up failure: message to stderr, the process ends with `status`.
  void fail(const std::string& message, int status = 1);
  int exit_status() const { return exit_status_; }

 private:
  bridge::CallKey key_;
  ShellServices services_;
  std::vector<Plugin> plugins_;
  bridge::CommandRouter router_;
  config::AppConfig config_;
  std::unique_ptr<embed::InflatedFiles> files_;
  GtkApplication* app_ = nullptr;
  WebProfile web_;
  std::unique_ptr<files::SaveFolders> save_folders_;
  RenderMode render_mode_;
  DesktopPreferences desktop_;
  std::string interface_language_;  // reported by a page; "" until then
  std::list<std::shared_ptr<AppWindow>> windows_;
  int exit_status_ = 0;
};

}  // namespace velmora::gtk
