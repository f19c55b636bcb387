// What the desktop prefers for the interface before the user has chosen:
// its language (Italian or English; any other, none) and its colour scheme.
// The backend reads the desktop's settings; the rules that turn them into a
// choice live here, so every backend decides alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::config {

// "it" or "en" for a locale name such as "en_US.UTF-8", "it", "it_CH@euro";
// "" for any other language and for "C" or "POSIX".
std::string interface_language_of_locale(std::string_view locale);

// The desktop's interface language from the environment as gettext reads it:
// LANGUAGE's list first (unless the messages locale is C or POSIX, where
// gettext ignores it), its first Italian or English entry; then LC_ALL,
// LC_MESSAGES and LANG, the first one set. "" when none names Italian or
// English (the interface then starts in its default language).
std::string desktop_interface_language(const std::function<const char*(const char*)>& getenv);

enum class ColorScheme { kNoPreference, kLight, kDark };

// The desktop's settings, each as it was found (absent when not there).
struct DesktopColorSettings {
  std::optional<std::uint32_t> portal_color_scheme;  // org.freedesktop.appearance color-scheme: 0, 1 dark, 2 light
  std::optional<std::string> gnome_color_scheme;     // org.gnome.desktop.interface color-scheme
  bool gtk_prefer_dark = false;                      // gtk-application-prefer-dark-theme
  std::string gtk_theme_name;                        // gtk-theme-name, e.g. "Adwaita-dark"
};

// The portal speaks for the desktop when it says something; then GNOME's
// setting; then GTK's own dark preference or a dark variant of its theme.
ColorScheme desktop_color_scheme(const DesktopColorSettings& settings);

// "light", "dark" or "" (no preference).
std::string_view color_scheme_name(ColorScheme scheme);

// The interface language the page last reported, as the host keeps it:
// "it" or "en", anything else read as "".
std::string known_interface_language(std::string_view lang);

}  // namespace velmora::config
