#include "config/desktop_preferences.h"

#include <cctype>
#include <vector>

namespace velmora::config {
namespace {

bool is_c_locale(std::string_view locale) {
  const auto base = locale.substr(0, locale.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

const char* set_value(const std::function<const char*(const char*)>& getenv, const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::string interface_language_of_locale(std::string_view locale) {
  const auto end = locale.find_first_of("_.@-");
  std::string language(locale.substr(0, end));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return known_interface_language(language);
}

std::string known_interface_language(std::string_view lang) {
  return lang == "it" || lang == "en" ? std::string(lang) : "";
}

std::string desktop_interface_language(const std::function<const char*(const char*)>& getenv) {
  const char* messages = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if ((messages = set_value(getenv, name))) break;
  }
  if (!messages || is_c_locale(messages)) return "";
  if (const char* list = set_value(getenv, "LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      if (auto lang = interface_language_of_locale(rest.substr(0, colon)); !lang.empty()) return lang;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return interface_language_of_locale(messages);
}

ColorScheme desktop_color_scheme(const DesktopColorSettings& settings) {
  if (settings.portal_color_scheme == 1u) return ColorScheme::kDark;
  if (settings.portal_color_scheme == 2u) return ColorScheme::kLight;
  if (settings.gnome_color_scheme == "prefer-dark") return ColorScheme::kDark;
  if (settings.gnome_color_scheme == "prefer-light") return ColorScheme::kLight;
  if (settings.gtk_prefer_dark) return ColorScheme::kDark;
  const std::string_view theme = settings.gtk_theme_name;
  if (theme.ends_with("-dark") || theme.ends_with(":dark")) return ColorScheme::kDark;
  return ColorScheme::kNoPreference;
}

std::string_view color_scheme_name(ColorScheme scheme) {
  switch (scheme) {
    case ColorScheme::kLight:
      return "light";
    case ColorScheme::kDark:
      return "dark";
    case ColorScheme::kNoPreference:
      break;
  }
  return "";
}

}  // namespace velmora::config
