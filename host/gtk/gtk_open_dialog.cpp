#include <string>
#include <utility>
#include <vector>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/gobject_ptr.h"
#include "gtk/open_dialog.h"

namespace velmora::gtk {
namespace {

using Chosen = std::optional<std::vector<std::string>>;

struct PendingOpen {
  GPtr<GtkFileChooserNative> chooser;
  std::function<void(Chosen)> done;
};

// "_Apri" -> "Apri": a button label as a window title.
std::string without_mnemonic(const char* label) {
  std::string text;
  for (const char* c = label; *c; ++c) {
    if (*c == '_' && c[1] != '\0') ++c;
    text += *c;
  }
  return text;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto pending = CallbackData<PendingOpen>::take(data);
  guard_callback("answering the open dialog", [&] {
    Chosen chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      std::vector<std::string> paths;
      g_autoptr(GListModel) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
      for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
        g_autoptr(GFile) file = G_FILE(g_list_model_get_item(files, i));
        g_autofree char* path = g_file_get_path(file);
        if (path) paths.emplace_back(path);  // a file with no local path cannot be read
      }
      if (!paths.empty()) chosen = std::move(paths);
    }
    auto done = std::move(pending->done);
    gtk_native_dialog_destroy(dialog);
    pending.reset();  // the last reference to the chooser
    done(std::move(chosen));
  });
}

class GtkOpenDialog final : public OpenDialog {
 public:
  void ask(GtkWindow* parent, const OpenRequest& request, std::function<void(Chosen)> done) override {
    // No labels of our own: GTK's defaults come translated into the desktop's language.
    const std::string title = without_mnemonic(g_dgettext("gtk40", "_Open"));
    GPtr<GtkFileChooserNative> chooser(
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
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
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
    // The chooser is kept alive by its pending answer until the user responds.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response),
                     CallbackData<PendingOpen>::give(PendingOpen{std::move(chooser), std::move(done)}));
    gtk_native_dialog_show(dialog);
  }
};

}  // namespace

std::shared_ptr<OpenDialog> make_gtk_open_dialog() { return std::make_shared<GtkOpenDialog>(); }

}  // namespace velmora::gtk
