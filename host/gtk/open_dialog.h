// The open-file dialog that answers a page's <input type=file>. Production
// code shows GTK's chooser; a test executable can link another one in.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/gobject_ptr.h"

namespace velmora::gtk {

struct OpenRequest {
  bool multiple = false;       // the input takes several files
  GPtr<GtkFileFilter> filter;  // the input's accept list as a filter, or none
  std::string lang = "it";     // the interface language of its title and buttons
};

class OpenDialog {
 public:
  virtual ~OpenDialog() = default;
  // Asks for one file (several when `request.multiple`). `done` gets the
  // chosen paths, or nothing when the user cancels. Called and answered on
  // the main thread.
  virtual void ask(GtkWindow* parent, const OpenRequest& request,
                   std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
};

std::shared_ptr<OpenDialog> make_gtk_open_dialog();

}  // namespace velmora::gtk
