// The save-file dialog as the shell uses it. Production code shows GTK's
// chooser; a test executable can link another implementation in.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::gtk {

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Asks for a path to save to, proposing `default_path` (a name, or a path
  // whose folder the dialog starts in). `done` gets the chosen path, or
  // nothing when the user cancels. Called and answered on the main thread.
  virtual void ask(GtkWindow* parent, const std::string& default_path,
                   std::function<void(std::optional<std::string>)> done) = 0;
};

std::shared_ptr<SaveDialog> make_gtk_save_dialog();

}  // namespace velmora::gtk
