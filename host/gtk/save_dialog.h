// The save-file dialog as the shell uses it. Production code shows GTK's
// chooser; a test executable can link another implementation in.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::gtk {

struct SaveRequest {
  std::string proposed_name;  // as the page proposed it: a name, or a path
  std::string start_folder;   // the folder the dialog opens in
  std::string lang = "it";    // the interface language of its title and buttons
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Asks for a path to save to, in `request.start_folder`, with the name of
  // `request.proposed_name` filled in. `done` gets the chosen path, or
  // nothing when the user cancels. Called and answered on the main thread.
  virtual void ask(GtkWindow* parent, const SaveRequest& request,
                   std::function<void(std::optional<std::string>)> done) = 0;
};

std::shared_ptr<SaveDialog> make_gtk_save_dialog();

}  // namespace velmora::gtk
