// velmora: the desktop host. Its start-up, options included, is the shell's (gtk/app.cpp).
#include "config/app_config.h"
#include "gtk/app.h"

int main(int argc, char** argv) {
  velmora::gtk::ShellServices services;
  services.save_dialog = velmora::gtk::make_gtk_save_dialog();
  services.open_dialog = velmora::gtk::make_gtk_open_dialog();
  services.link_launcher = velmora::gtk::make_system_link_launcher();
  return velmora::gtk::run_app(
      argc, argv, [] { return velmora::config::make_app_config(velmora::embed::ui_table()); }, std::move(services));
}
