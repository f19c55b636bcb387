#include "gtk/native_chooser.h"

#include <utility>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {
namespace {

struct PendingAnswer {
  GPtr<GtkFileChooserNative> chooser;
  const char* what;
  std::function<void(ChosenPaths)> done;
};

ChosenPaths accepted_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths = chosen_paths(chooser);
  if (paths.empty()) return std::nullopt;
  return paths;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto pending = CallbackData<PendingAnswer>::take(data);
  guard_callback(pending->what, [&] {
    ChosenPaths chosen;
    if (response == GTK_RESPONSE_ACCEPT) chosen = accepted_paths(GTK_FILE_CHOOSER(dialog));
    auto done = std::move(pending->done);
    gtk_native_dialog_destroy(dialog);
    pending.reset();  // the last reference to the chooser
    done(std::move(chosen));
  });
}

}  // namespace

std::string without_mnemonic(const char* label) {
  std::string text;
  for (const char* c = label; *c; ++c) {
    if (*c == '_' && c[1] != '\0') ++c;
    text += *c;
  }
  return text;
}

GPtr<GtkFileChooserNative> new_native_chooser(GtkWindow* parent, GtkFileChooserAction action, const char* gtk_label) {
  const std::string title = without_mnemonic(g_dgettext(gtk_text_domain(), gtk_label));
  GPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
  return chooser;
}

void show_and_answer_once(GPtr<GtkFileChooserNative> chooser, const char* what, std::function<void(ChosenPaths)> done) {
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response),
                   CallbackData<PendingAnswer>::give(PendingAnswer{std::move(chooser), what, std::move(done)}));
  gtk_native_dialog_show(dialog);
}

}  // namespace velmora::gtk
