#include <filesystem>
#include <string>
#include <utility>

#include "gtk/gobject_ptr.h"
#include "gtk/native_chooser.h"
#include "gtk/save_dialog.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {
namespace {

class GtkSaveDialog final : public SaveDialog {
 public:
  void ask(GtkWindow* parent, const SaveRequest& request,
           std::function<void(std::optional<std::string>)> done) override {
    GPtr<GtkFileChooserNative> chooser = new_native_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, request.lang);
    if (!request.start_folder.empty()) {
      set_chooser_folder(GTK_FILE_CHOOSER(chooser.get()), request.start_folder);
    }
    const std::filesystem::path proposed(request.proposed_name);
    const std::string name = proposed.has_filename() ? proposed.filename().string() : request.proposed_name;
    if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), name.c_str());
    show_and_answer_once(std::move(chooser), "answering the save dialog", [done = std::move(done)](ChosenPaths chosen) {
      // A save chooser answers one file.
      done(chosen ? std::optional<std::string>(chosen->front()) : std::nullopt);
    });
  }
};

}  // namespace

std::shared_ptr<SaveDialog> make_gtk_save_dialog() { return std::make_shared<GtkSaveDialog>(); }

}  // namespace velmora::gtk
