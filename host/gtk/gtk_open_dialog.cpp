#include <string>
#include <utility>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "gtk/native_chooser.h"
#include "gtk/open_dialog.h"

namespace velmora::gtk {
namespace {

class GtkOpenDialog final : public OpenDialog {
 public:
  void ask(GtkWindow* parent, const OpenRequest& request,
           std::function<void(std::optional<std::vector<std::string>>)> done) override {
    GPtr<GtkFileChooserNative> chooser = new_native_chooser(parent, GTK_FILE_CHOOSER_ACTION_OPEN, request.lang);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_select_multiple(as_chooser, request.multiple);
    if (request.filter) {
      gtk_file_chooser_add_filter(as_chooser, request.filter.get());
      // The accept list is a hint, as in a browser: every file stays one click away.
      g_autoptr(GtkFileFilter) everything = gtk_file_filter_new();
      gtk_file_filter_add_pattern(everything, "*");
      gtk_file_filter_set_name(everything, g_dgettext("gtk40", "All Files"));
      gtk_file_chooser_add_filter(as_chooser, everything);
      gtk_file_chooser_set_filter(as_chooser, request.filter.get());
    }
    show_and_answer_once(std::move(chooser), "answering the open dialog", std::move(done));
  }
};

}  // namespace

std::shared_ptr<OpenDialog> make_gtk_open_dialog() { return std::make_shared<GtkOpenDialog>(); }

}  // namespace velmora::gtk
