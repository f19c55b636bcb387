#include "gtk/start_failure.h"

#include <cstdio>

#include "gtk/toolkit.h"

namespace velmora::gtk {

void report_start_failure(const std::string& product_name, const std::string& reason,
                          const std::function<void(GtkWindow*)>& shown) {
  std::fprintf(stderr, "velmora: failed to run the application: %s\n", reason.c_str());
  std::fflush(stderr);
  if (!open_display()) return;
  // No page has said which language the user reads: both of the app's.
  const std::string text = product_name + " non può avviarsi. / " + product_name + " cannot start.\n\n" + reason;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product_name.c_str());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(dialog, "response", G_CALLBACK(g_main_loop_quit), loop);
  gtk_window_present(GTK_WINDOW(dialog));
  if (shown) shown(GTK_WINDOW(dialog));
  g_main_loop_run(loop);
  destroy_window(GTK_WINDOW(dialog));
  g_main_loop_unref(loop);
}

}  // namespace velmora::gtk
