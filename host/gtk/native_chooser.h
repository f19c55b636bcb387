// What the save and open dialogs share: a GtkFileChooserNative titled with
// GTK's own translated button label, shown modal and answered exactly once.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtk/gobject_ptr.h"

namespace velmora::gtk {

// "Sa_lva" -> "Salva": a button label as a window title.
std::string without_mnemonic(const char* label);

// A modal chooser for `action` titled with GTK's label `gtk_label` ("_Save",
// "_Open") in the desktop's language: no labels of our own.
GPtr<GtkFileChooserNative> new_native_chooser(GtkWindow* parent, GtkFileChooserAction action, const char* gtk_label);

// The local paths of the files the user accepted, or nothing when they
// cancelled or no accepted file has a local path (such a file cannot be read).
using ChosenPaths = std::optional<std::vector<std::string>>;

// Shows `chooser` and keeps it alive until the user answers; then destroys it
// and gives `done` the answer. `what` names the answer in a logged failure.
void show_and_answer_once(GPtr<GtkFileChooserNative> chooser, const char* what, std::function<void(ChosenPaths)> done);

}  // namespace velmora::gtk
