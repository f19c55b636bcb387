#include "gtk/native_chooser.h"

#include <utility>

#include "config/host_texts.h"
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

GPtr<GtkFileChooserNative> new_native_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& lang) {
  using config::HostText;
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const std::string title(config::host_text(lang, saving ? HostText::kSaveTitle : HostText::kOpenTitle));
  const std::string accept(config::host_text(lang, saving ? HostText::kSaveButton : HostText::kOpenButton));
  const std::string cancel(config::host_text(lang, HostText::kCancelButton));
  GPtr<GtkFileChooserNative> chooser(
      gtk_file_chooser_native_new(title.c_str(), parent, action, accept.c_str(), cancel.c_str()));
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
