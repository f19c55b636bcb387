#include "gtk/shell.h"

#include <cstdio>

#include "config/desktop_preferences.h"
#include "embed/page_scripts.h"
#include "gtk/app_window.h"
#include "gtk/downloads.h"
#include "gtk/plugins.h"
#include "gtk/scheme_handler.h"

namespace velmora::gtk {

Shell::Shell(const bridge::CallKey& key, ShellServices services) : key_(key), services_(std::move(services)) {}

void Shell::register_plugin(Plugin plugin) {
  plugin.register_operations(router_);
  plugins_.push_back(std::move(plugin));
}

void Shell::install_command_router() { install_greet(router_); }

void Shell::set_config(config::AppConfig config) {
  config_ = std::move(config);
  files_ = std::make_unique<embed::InflatedFiles>(config_.files);
}

void Shell::prefetch_start_page() { files_->prefetch("/" + config_.window.url); }

void Shell::register_core_modules() { register_core_operations(router_, config_); }

std::vector<std::string> Shell::page_scripts() const {
  std::vector<std::string> scripts{
      embed::desktop_preferences_script(desktop_.language, desktop_.color_scheme),
      embed::bridge_setup_script(key_.page_form()),
  };
  if (config_.global_bridge) scripts.push_back(embed::global_bridge_script());
  for (const auto& plugin : plugins_) {
    if (!plugin.page_script.empty()) scripts.push_back(plugin.page_script);
  }
  return scripts;
}

std::string Shell::start_address() const { return std::string(kScheme) + "://" + kHost + "/" + config_.window.url; }

void Shell::prepare_web(GtkApplication* app, const std::string& data_dir, const std::string& cache_dir) {
  app_ = app;
  web_ = make_web_profile(data_dir, cache_dir);
  register_private_scheme(web_.context, *this);
  handle_downloads(web_.downloads);
  g_autofree char* settings = g_build_filename(data_dir.c_str(), "settings.json", nullptr);
  save_folders_ = std::make_unique<files::SaveFolders>(settings);
}

AppWindow& Shell::open_window(const std::string& query) {
  const std::string address = query.empty() ? start_address() : start_address() + "?" + query;
  windows_.push_back(std::make_shared<AppWindow>(*this, app_, address));
  AppWindow& window = *windows_.back();
  if (services_.on_window) services_.on_window(window);
  return window;
}

void Shell::forget_window(AppWindow* window) {
  windows_.remove_if([window](const std::shared_ptr<AppWindow>& w) { return w.get() == window; });
}

std::string Shell::interface_language() const {
  if (!interface_language_.empty()) return interface_language_;
  if (save_folders_) {
    if (auto kept = files::remembered_interface_language(save_folders_->settings_file()); !kept.empty()) return kept;
  }
  return desktop_.language.empty() ? "it" : desktop_.language;
}

void Shell::set_interface_language(const std::string& lang) {
  const std::string known = config::known_interface_language(lang);
  if (known.empty() || known == interface_language_) return;
  interface_language_ = known;
  if (!save_folders_) return;
  if (auto kept = files::remember_interface_language(save_folders_->settings_file(), known); !kept) {
    g_warning("the interface language was not kept: %s", kept.error().c_str());
  }
}

void Shell::fail(const std::string& message, int status) {
  std::fprintf(stderr, "velmora: failed to run the application: %s\n", message.c_str());
  std::fflush(stderr);
  exit_status_ = status;
  if (app_) g_application_quit(G_APPLICATION(app_));
}

}  // namespace velmora::gtk
