#include "gtk/desktop_settings.h"

#include <gtk/gtk.h>

#include <optional>

#include "config/desktop_preferences.h"

namespace velmora::gtk {
namespace {

// org.freedesktop.appearance color-scheme from the settings portal, when a
// portal answers on the session bus within a moment.
std::optional<std::uint32_t> portal_color_scheme() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
  if (!reply) return std::nullopt;
  g_autoptr(GVariant) outer = nullptr;
  g_variant_get(reply, "(v)", &outer);
  // The portal wraps the value once more in a variant.
  g_autoptr(GVariant) value = outer && g_variant_is_of_type(outer, G_VARIANT_TYPE_VARIANT)
                                  ? g_variant_get_variant(outer)
                                  : (outer ? g_variant_ref(outer) : nullptr);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value);
}

// org.gnome.desktop.interface color-scheme, where that schema is installed.
std::optional<std::string> gnome_color_scheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  g_autoptr(GSettingsSchema) schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema || !g_settings_schema_has_key(schema, "color-scheme")) return std::nullopt;
  g_autoptr(GSettings) settings = g_settings_new_full(schema, nullptr, nullptr);
  g_autofree char* value = g_settings_get_string(settings, "color-scheme");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

DesktopPreferences read_desktop_preferences() {
  config::DesktopColorSettings colors;
  colors.portal_color_scheme = portal_color_scheme();
  colors.gnome_color_scheme = gnome_color_scheme();
  if (GtkSettings* gtk = gtk_settings_get_default()) {
    gboolean dark = FALSE;
    g_autofree char* theme = nullptr;
    g_object_get(gtk, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    colors.gtk_prefer_dark = dark;
    if (theme) colors.gtk_theme_name = theme;
  }
  if (const char* forced = g_getenv("GTK_THEME"); forced && !colors.gtk_prefer_dark) {
    colors.gtk_theme_name = forced;  // "Adwaita:dark" names the variant
  }
  return {config::desktop_interface_language(g_getenv),
          std::string(config::color_scheme_name(config::desktop_color_scheme(colors)))};
}

}  // namespace velmora::gtk
