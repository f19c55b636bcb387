// What the save and open dialogs share: a GtkFileChooserNative titled and
// labelled in the interface language, shown modal and answered exactly once.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtk/gobject_ptr.h"

namespace velmora::gtk {

// A modal chooser for `action` (save or open), its title and buttons in the
// interface language `lang` ("it" or "en").
GPtr<GtkFileChooserNative> new_native_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& lang);

// The local paths of the files the user accepted, or nothing when they
// cancelled or no accepted file has a local path (such a file cannot be read).
using ChosenPaths = std::optional<std::vector<std::string>>;

// Shows `chooser` and keeps it alive until the user answers; then destroys it
// and gives `done` the answer. `what` names the answer in a logged failure.
void show_and_answer_once(GPtr<GtkFileChooserNative> chooser, const char* what, std::function<void(ChosenPaths)> done);

}  // namespace velmora::gtk
