#include "gtk/app.h"

#include <cstdio>
#include <memory>
#include <string>

#include "config/command_line.h"
#include "config/desktop_preferences.h"
#include "disk/journal.h"
#include "files/library.h"
#include "files/save_folders.h"
#include "gtk/app_window.h"
#include "gtk/callback_guard.h"
#include "gtk/desktop_settings.h"
#include "gtk/launch_arguments.h"
#include "gtk/plugins.h"
#include "gtk/profile_owner.h"
#include "gtk/render_mode.h"
#include "gtk/shell.h"
#include "gtk/start_failure.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {
namespace {

struct Running {
  Shell* shell;
  ProfileOwner* owner;
  std::string launch;
};

void on_activate(GtkApplication* app, gpointer data) {
  guard_callback(
      "starting the first window",
      [&] {
        auto* running = static_cast<Running*>(data);
        Shell& shell = *running->shell;
        if (shell.window_count() > 0) return;  // activated again: the window is already there
        g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), shell.config().identifier.c_str(), nullptr);
        g_autofree char* cache_dir =
            g_build_filename(g_get_user_cache_dir(), shell.config().identifier.c_str(), nullptr);
        shell.prepare_web(app, data_dir, cache_dir);
        open_launch(shell, running->launch, true);
        running->owner->serve([&shell](const std::string& launch) {
          guard_callback("opening a window for a later start", [&] { open_launch(shell, launch, false); });
        });
        if (shell.services().on_started) shell.services().on_started(shell);
      },
      [&] { g_application_quit(G_APPLICATION(app)); });
}

}  // namespace

int run_app(int argc, char** argv, const std::function<config::AppConfig()>& config_step, ShellServices services) {
  // 0. --help, --version and unknown options answer before anything needs a
  //    display, the profile or the page.
  const auto command = config::parse_command_line(argc, argv);
  const config::AppConfig product;
  // In the interface's language: the one the app last spoke, else the desktop's.
  g_autofree char* settings =
      g_build_filename(g_get_user_data_dir(), product.identifier.c_str(), "settings.json", nullptr);
  std::string lang = files::remembered_interface_language(settings);
  if (lang.empty()) lang = config::desktop_interface_language(g_getenv);
  if (const auto answer = config::early_exit(command, product.product_name, product.version, lang)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->status;
  }

  // 1. A fresh call key from the system's generator.
  auto key = bridge::CallKey::generate();
  if (!key) {
    std::fprintf(stderr, "velmora: failed to run the application: %s\n", key.error().c_str());
    return 1;
  }
  Shell shell(std::move(key).value(), std::move(services));

  // 2. Plug-ins, in this order: link opener, native dialogs, file system, window frame.
  shell.register_plugin(link_opener_plugin(shell.services()));
  shell.register_plugin(native_dialogs_plugin(shell.services()));
  shell.register_plugin(file_system_plugin(shell.services()));
  shell.register_plugin(window_frame_plugin());

  // 3. The command router with `greet`.
  shell.install_command_router();

  // 4. The configuration, built on its own thread with an 8 MiB stack.
  shell.set_config(config::build_app_config(config_step));

  // 5. The application: core modules, profile, window.
  shell.register_core_modules();
  g_autofree char* profile = g_build_filename(g_get_user_data_dir(), shell.config().identifier.c_str(), nullptr);
  // Read here, against this process's working folder, whichever process opens them.
  std::string launch = read_launch_arguments(command.positional, "/" + shell.config().window.url, command.create);
  ProfileOwner owner;
  std::string failure;
  switch (owner.claim(profile, launch, failure)) {
    case ProfileOwner::Outcome::kForwarded:
      return 0;  // the owner opened the window
    case ProfileOwner::Outcome::kUnreachable:
      report_start_failure(shell.config().product_name, failure, shell.services().on_start_failure_shown);
      return 1;
    case ProfileOwner::Outcome::kOwner:
      break;
  }
  // Temporaries are written down in the profile before their first byte, and
  // what a killed run left goes now, before any window can start a job.
  disk::set_journal_folder(std::string(profile) + "/temporaries");
  disk::set_staging_folder(std::string(profile) + "/staging");
  files::set_library_folder(std::string(profile) + "/library");
  disk::clear_journal();
  if (!open_display()) {
    std::fprintf(stderr, "velmora: failed to run the application: cannot open a display\n");
    return 1;
  }
  // On a software GL (or none), GTK and WebKit both draw on the CPU: through
  // an emulated GPU they would compile shaders for seconds after each start.
  shell.set_render_mode(detect_render_mode());
  shell.set_desktop_preferences(read_desktop_preferences());
  if (shell.render_mode().on_cpu) draw_windows_without_gl();
  shell.prefetch_start_page();
  // Ownership is the profile lock's job, not the session bus's.
  g_autoptr(GtkApplication) app = gtk_application_new(shell.config().identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  Running running{&shell, &owner, std::move(launch)};
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &running);

  // 6. The event loop, until the last window closes.
  const int status = g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, argv);
  owner.release();
  return shell.exit_status() != 0 ? shell.exit_status() : status;
}

}  // namespace velmora::gtk
