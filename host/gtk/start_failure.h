// A start that cannot go on: the reason goes to stderr and, when a display
// can be opened, to a dialog the user has to acknowledge, since someone who
// started the app from a menu never sees stderr.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace velmora::gtk {

// Returns once the dialog is closed (at once without a display). `shown`,
// when set, hears of the dialog as it appears.
void report_start_failure(const std::string& product_name, const std::string& reason,
                          const std::function<void(GtkWindow*)>& shown);

}  // namespace velmora::gtk
