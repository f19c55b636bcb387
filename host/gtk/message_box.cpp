#include "gtk/message_box.h"

#include <utility>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {
namespace {

// A readable line length. A long text wraps at it instead of widening the
// box, and a saved file's path, one long word without spaces, breaks between
// characters instead of being cut off at the box's edge.
constexpr int kLineChars = 56;

GtkWidget* new_dialog(GtkWindow* parent, const std::string& title, const std::string& text, GtkButtonsType buttons) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  wrap_message_text(GTK_MESSAGE_DIALOG(dialog), kLineChars);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  return dialog;
}

}  // namespace

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text) {
  GtkWidget* dialog = new_dialog(parent, title, text, GTK_BUTTONS_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int, gpointer) { destroy_window(GTK_WINDOW(d)); }),
                   nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

void show_confirmation(GtkWindow* parent, const std::string& title, const std::string& text,
                       std::function<void(bool)> done) {
  GtkWidget* dialog = new_dialog(parent, title, text, GTK_BUTTONS_OK_CANCEL);
  using Done = std::function<void(bool)>;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto& callback = CallbackData<Done>::borrow(data);
        guard_callback("answering a confirmation", [&] {
          if (callback) std::exchange(callback, nullptr)(response == GTK_RESPONSE_OK);
        });
        destroy_window(GTK_WINDOW(d));
      }),
      CallbackData<Done>::give(std::move(done)),
      +[](gpointer data, GClosure*) {
        const auto callback = CallbackData<Done>::take(data);
        guard_callback("closing a confirmation", [&] {
          if (*callback) (*callback)(false);  // closed without an answer
        });
      },
      G_CONNECT_DEFAULT);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace velmora::gtk
