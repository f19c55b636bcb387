#include <filesystem>

#include "gtk/gobject_ptr.h"
#include "gtk/save_dialog.h"

namespace velmora::gtk {
namespace {

struct PendingSave {
  GtkFileChooserNative* chooser;
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingSave*>(data);
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      g_autofree char* path = g_file_get_path(file.get());
      if (path) chosen = path;
    }
  }
  auto done = std::move(pending->done);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(pending->chooser);
  delete pending;
  done(std::move(chosen));
}

class GtkSaveDialog final : public SaveDialog {
 public:
  void ask(GtkWindow* parent, const std::string& default_path,
           std::function<void(std::optional<std::string>)> done) override {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    const std::filesystem::path proposed(default_path);
    if (proposed.is_absolute() && proposed.has_parent_path()) {
      GPtr<GFile> folder(g_file_new_for_path(proposed.parent_path().c_str()));
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.get(), nullptr);
    }
    const std::string name = proposed.has_filename() ? proposed.filename().string() : default_path;
    if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    auto* pending = new PendingSave{chooser, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }
};

}  // namespace

std::shared_ptr<SaveDialog> make_gtk_save_dialog() { return std::make_shared<GtkSaveDialog>(); }

}  // namespace velmora::gtk
