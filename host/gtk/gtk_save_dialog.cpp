#include <filesystem>
#include <string>
#include <utility>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/gobject_ptr.h"
#include "gtk/save_dialog.h"

namespace velmora::gtk {
namespace {

struct PendingSave {
  GPtr<GtkFileChooserNative> chooser;
  std::function<void(std::optional<std::string>)> done;
};

// "Sa_lva" -> "Salva": a button label as a window title.
std::string without_mnemonic(const char* label) {
  std::string text;
  for (const char* c = label; *c; ++c) {
    if (*c == '_' && c[1] != '\0') ++c;
    text += *c;
  }
  return text;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto pending = CallbackData<PendingSave>::take(data);
  guard_callback("answering the save dialog", [&] {
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
      if (file) {
        g_autofree char* path = g_file_get_path(file);
        if (path) chosen = path;
      }
    }
    auto done = std::move(pending->done);
    gtk_native_dialog_destroy(dialog);
    pending.reset();  // the last reference to the chooser
    done(std::move(chosen));
  });
}

class GtkSaveDialog final : public SaveDialog {
 public:
  void ask(GtkWindow* parent, const SaveRequest& request,
           std::function<void(std::optional<std::string>)> done) override {
    // No labels of our own: GTK's defaults come translated into the desktop's language.
    const std::string title = without_mnemonic(g_dgettext("gtk40", "_Save"));
    GPtr<GtkFileChooserNative> chooser(
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    if (!request.start_folder.empty()) {
      g_autoptr(GFile) folder = g_file_new_for_path(request.start_folder.c_str());
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), folder, nullptr);
    }
    const std::filesystem::path proposed(request.proposed_name);
    const std::string name = proposed.has_filename() ? proposed.filename().string() : request.proposed_name;
    if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), name.c_str());
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
    // The chooser is kept alive by its pending answer until the user responds.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response),
                     CallbackData<PendingSave>::give(PendingSave{std::move(chooser), std::move(done)}));
    gtk_native_dialog_show(dialog);
  }
};

}  // namespace

std::shared_ptr<SaveDialog> make_gtk_save_dialog() { return std::make_shared<GtkSaveDialog>(); }

}  // namespace velmora::gtk
