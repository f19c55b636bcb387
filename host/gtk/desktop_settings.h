// The desktop's preferences for a first start, read once after gtk_init:
// its language from the environment, its colour scheme from the settings
// portal, GNOME's interface settings and GTK's own settings.
#pragma once

#include <string>

namespace velmora::gtk {

struct DesktopPreferences {
  std::string language;      // "it", "en" or ""
  std::string color_scheme;  // "light", "dark" or ""
};

DesktopPreferences read_desktop_preferences();

}  // namespace velmora::gtk
