#include "config/desktop_preferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmora::config {
namespace {

TEST(DesktopLanguage, FromTheEnvironmentAsGettextReadsIt) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {{{"LANG", "en_US.UTF-8"}}, "en"},
      {{{"LANG", "it_IT.UTF-8"}}, "it"},
      {{{"LANG", "it_CH@euro"}}, "it"},
      {{{"LANG", "de_DE.UTF-8"}}, ""},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LANG", "POSIX"}}, ""},
      {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}}, "it"},
      {{{"LANG", "it_IT.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, ""},
      {{{"LANG", "it_IT.UTF-8"}, {"LC_ALL", ""}}, "it"},
      // LANGUAGE's list comes first: its first entry the interface has.
      {{{"LANG", "it_IT.UTF-8"}, {"LANGUAGE", "en_GB:it"}}, "en"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:fr:it"}}, "it"},
      {{{"LANG", "it_IT.UTF-8"}, {"LANGUAGE", "de:fr"}}, "it"},
      // ...but gettext ignores it under the C locale.
      {{{"LANG", "C"}, {"LANGUAGE", "en"}}, ""},
      {{{"LANGUAGE", "en"}}, ""},
      {{{"LANG", "EN_us"}}, "en"},
  };
  for (const auto& c : cases) {
    const auto lang = desktop_interface_language([&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    std::string shown;
    for (const auto& [k, v] : c.env) shown.append(k).append("=").append(v).append(" ");
    EXPECT_EQ(lang, c.expected) << shown;
  }
}

TEST(DesktopColorScheme, ThePortalFirstThenGnomeThenGtk) {
  const std::optional<std::uint32_t> none;
  const std::optional<std::string> unset;
  const struct {
    DesktopColorSettings settings;
    ColorScheme expected;
  } cases[] = {
      {{none, unset, false, ""}, ColorScheme::kNoPreference},
      {{1, unset, false, ""}, ColorScheme::kDark},
      {{2, unset, true, ""}, ColorScheme::kLight},
      {{0, "prefer-dark", false, ""}, ColorScheme::kDark},
      {{7, unset, false, ""}, ColorScheme::kNoPreference},
      {{none, "prefer-light", true, ""}, ColorScheme::kLight},
      {{none, "default", true, ""}, ColorScheme::kDark},
      {{none, "default", false, ""}, ColorScheme::kNoPreference},
      {{none, unset, false, "Adwaita-dark"}, ColorScheme::kDark},
      {{none, unset, false, "Adwaita:dark"}, ColorScheme::kDark},
      {{none, unset, false, "Darkness"}, ColorScheme::kNoPreference},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_color_scheme(c.settings), c.expected);
  EXPECT_EQ(color_scheme_name(ColorScheme::kDark), "dark");
  EXPECT_EQ(color_scheme_name(ColorScheme::kLight), "light");
  EXPECT_EQ(color_scheme_name(ColorScheme::kNoPreference), "");
}

}  // namespace
}  // namespace velmora::config
