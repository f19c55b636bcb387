#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace velmora::gtk {

// A non-modal message box with one OK button: the page keeps running while it shows.
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text);

// A confirmation with OK and Cancel; `done` gets whether OK was chosen.
void show_confirmation(GtkWindow* parent, const std::string& title, const std::string& text,
                       std::function<void(bool)> done);

}  // namespace velmora::gtk
