// velmora: the desktop host. Its start-up, options included, is the shell's
// (gtk/app.cpp); `velmora seal|open|info ...` is the command line, which
// runs as velmora-cli beside this program before anything of GTK starts.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "gtk/app.h"

namespace {

// Replaces this process with velmora-cli (beside this program, else on the
// PATH) for `velmora seal|open|info ...`; returns only when that fails.
int run_command_line(char** argv) {
  std::string cli = "velmora-cli";
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string beside(self, static_cast<std::size_t>(n));
    beside = beside.substr(0, beside.find_last_of('/') + 1) + "velmora-cli";
    if (::access(beside.c_str(), X_OK) == 0) cli = beside;
  }
  argv[0] = cli.data();
  ::execvp(cli.c_str(), argv);
  std::fprintf(stderr, "velmora: cannot run %s: %s\n", cli.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view verb(argv[1]);
    if (verb == "seal" || verb == "open" || verb == "info") return run_command_line(argv);
  }
  velmora::gtk::ShellServices services;
  services.save_dialog = velmora::gtk::make_gtk_save_dialog();
  services.open_dialog = velmora::gtk::make_gtk_open_dialog();
  services.link_launcher = velmora::gtk::make_system_link_launcher();
  return velmora::gtk::run_app(
      argc, argv, [] { return velmora::config::make_app_config(velmora::embed::ui_table()); }, std::move(services));
}
