#include <string>
#include <utility>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "gtk/native_chooser.h"
#include "gtk/open_dialog.h"
#include "gtk/toolkit.h"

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
      const GPtr<GtkFileFilter> everything = new_file_filter();
      gtk_file_filter_add_pattern(everything.get(), "*");
      gtk_file_filter_set_name(everything.get(), g_dgettext(gtk_text_domain(), "All Files"));
      gtk_file_chooser_add_filter(as_chooser, everything.get());
      gtk_file_chooser_set_filter(as_chooser, request.filter.get());
    }
    show_and_answer_once(std::move(chooser), "answering the open dialog", std::move(done));
  }
};

}  // namespace

std::shared_ptr<OpenDialog> make_gtk_open_dialog() { return std::make_shared<GtkOpenDialog>(); }

}  // namespace velmora::gtk
