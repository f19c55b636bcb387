// The desktop shell: start-up, windows, and the event loop.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "bridge/worker.h"
#include "config/app_config.h"
#include "gtk/link_launcher.h"
#include "gtk/open_dialog.h"
#include "gtk/save_dialog.h"

namespace velmora::gtk {

class AppWindow;
class Shell;

// What the shell takes from outside. The product passes GTK's save and open
// dialogs and the system link launcher; a test executable may pass its own and
// observe windows as they open. Nothing here is read from the environment.
struct ShellServices {
  std::shared_ptr<SaveDialog> save_dialog;
  std::shared_ptr<OpenDialog> open_dialog;
  std::shared_ptr<LinkLauncher> link_launcher;
  std::function<void(Shell&)> on_started;                  // once the application is running
  std::function<void(AppWindow&)> on_window;               // each window, once its page starts loading
  std::function<void(GtkWindow*)> on_start_failure_shown;  // the dialog of a start that cannot go on
  bridge::Worker vault_worker;  // where the native vault jobs run; empty: a worker thread each
};

// Runs the host: call key, plug-ins, command router, configuration (built
// by `config_step` on its own thread), profile ownership, window, event
// loop. Returns the process exit status.
int run_app(int argc, char** argv, const std::function<config::AppConfig()>& config_step, ShellServices services);

}  // namespace velmora::gtk
