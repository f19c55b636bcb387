// velmora: the desktop host. Takes no options and reads no settings of its own.
#include "config/app_config.h"
#include "gtk/app.h"

int main(int argc, char** argv) {
  velmora::shell::ShellServices services;
  services.save_dialog = velmora::shell::make_gtk_save_dialog();
  services.link_launcher = velmora::shell::make_system_link_launcher();
  return velmora::shell::run_app(
      argc, argv, [] { return velmora::make_app_config(velmora::embed::ui_table()); }, std::move(services));
}
