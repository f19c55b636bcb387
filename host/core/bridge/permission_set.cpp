#include "bridge/permission_set.h"

#include <algorithm>
#include <array>

namespace velmora::bridge {
namespace {

using Ops = std::string_view;

constexpr Ops kAppInfo[] = {
    "app.bundle_type",       "app.identifier",      "app.name",
    "app.version",           "app.shell_version",   "app.supports_multiple_windows",
    "app.register_listener", "app.remove_listener", "app.set_language",
};
constexpr Ops kEvents[] = {"event.emit", "event.emit_to", "event.listen", "event.unlisten"};
constexpr Ops kImages[] = {"image.from_bytes", "image.from_path", "image.new", "image.rgba", "image.size"};
constexpr Ops kMenus[] = {
    "menu.new",
    "menu.create_default",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.get",
    "menu.items",
    "menu.remove",
    "menu.remove_at",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    "menu.set_accelerator",
    "menu.popup",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    // menu roles of macOS
    "menu.set_as_help_menu_macos",
    "menu.set_as_windows_menu_macos",
};
constexpr Ops kPaths[] = {
    "path.basename", "path.dirname",   "path.extname", "path.is_absolute",
    "path.join",     "path.normalize", "path.resolve", "path.resolve_directory",
};
constexpr Ops kResources[] = {"resources.close"};
constexpr Ops kTray[] = {
    "tray.new",
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_menu",
    "tray.set_title",
    "tray.set_tooltip",
    "tray.set_visible",
    "tray.set_temp_dir_path",
    "tray.set_show_menu_on_left_click",
    // icon templates of macOS
    "tray.set_icon_as_template_macos",
    "tray.set_icon_with_template_macos",
};
constexpr Ops kWebviews[] = {"webview.list", "webview.toggle_devtools", "webview.position", "webview.size"};
constexpr Ops kWindows[] = {
    "window.title",
    "window.theme",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.scale_factor",
    "window.available_monitors",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.cursor_position",
    "window.list",
    "window.activity_name",
    "window.scene_identifier",
    "window.is_always_on_top",
    "window.is_closable",
    "window.is_decorated",
    "window.is_enabled",
    "window.is_focused",
    "window.is_fullscreen",
    "window.is_maximizable",
    "window.is_maximized",
    "window.is_minimizable",
    "window.is_minimized",
    "window.is_resizable",
    "window.is_visible",
    "window.toggle_maximize",
};
// the page's title bar is the window's: its controls, a drag that moves the
// window and its menu (a drag or a menu only while the press is still on)
constexpr Ops kWindowFrame[] = {"window.minimize", "window.close", "window.start_move", "window.show_menu"};
constexpr Ops kDialogs[] = {"dialog.message", "dialog.open", "dialog.save"};
constexpr Ops kFileSystem[] = {
    "fs.exists",
    "fs.mkdir",
    "fs.open",
    "fs.read_dir",
    "fs.read_file",
    "fs.read_text_file",
    "fs.read_text_file_lines",
    "fs.read_text_file_lines_next",
    "fs.write",
    "fs.write_file",
    // name folder scopes of the application's own folders; add no paths
    "fs.scope_app_data",
    "fs.scope_app_cache",
};
constexpr Ops kOpener[] = {"opener.open_url", "opener.reveal_item_in_dir"};
// a file the user named in this window, by token: its bytes, or lent as a disk-backed File
constexpr Ops kNamedFiles[] = {"files.read", "files.lend"};
// sealing and opening named files in the host, streaming
constexpr Ops kNativeVault[] = {"vault.members", "vault.seal",    "vault.open",
                                "vault.commit",  "vault.discard", "vault.cancel"};

// the library's own files, named by vault id
constexpr Ops kLibrary[] = {"library.keep", "library.kept",   "library.name",  "library.export",
                            "library.room", "library.remove", "library.clear", "library.list"};

constexpr std::array<PermissionGroup, 16> kGroups = {{
    {"application information", kAppInfo},
    {"events", kEvents},
    {"images", kImages},
    {"menus", kMenus},
    {"paths", kPaths},
    {"resources", kResources},
    {"tray", kTray},
    {"webviews", kWebviews},
    {"windows", kWindows},
    {"window frame", kWindowFrame},
    {"native dialogs", kDialogs},
    {"file system", kFileSystem},
    {"link opener", kOpener},
    {"named files", kNamedFiles},
    {"native vault", kNativeVault},
    {"library", kLibrary},
}};

}  // namespace

std::span<const PermissionGroup> permission_groups() { return kGroups; }

// Scans group by group for an exact, case-sensitive match. "vault.seal" is found in the last group
// after thirteen misses; "vault" or "Vault.Seal" match nothing, and neither does an empty name, as
// no entry is empty.
bool permission_set_grants(std::string_view operation) {
  return std::any_of(kGroups.begin(), kGroups.end(), [&](const PermissionGroup& group) {
    return std::find(group.operations.begin(), group.operations.end(), operation) != group.operations.end();
  });
}

// The byte test takes an unsigned char so that the bytes of UTF-8 text, 0x80 and up, do not turn
// negative and fall under the 0x20 bound. After it come the prefix and then what follows the
// prefix.
bool opener_scope_allows(std::string_view url) {
  // An address is one token: a control character or a space (a line break
  // that a launcher would read as the start of another argument) refuses it.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
  // Matched in lower case only, and no entry is the start of another, so their order does not
  // matter. The two that end in "//" get the host check below.
  constexpr std::string_view kPrefixes[] = {"mailto:", "tel:", "http://", "https://"};
  const auto prefix =
      std::find_if(std::begin(kPrefixes), std::end(kPrefixes), [&](std::string_view p) { return url.starts_with(p); });
  if (prefix == std::end(kPrefixes)) return false;
  const std::string_view rest = url.substr(prefix->size());
  // A web address names a host.
  if (prefix->ends_with("//")) return !rest.empty() && rest.find_first_of("/?#") != 0;
  // For "mailto:" and "tel:" something must follow, so a bare "tel:" is refused.
  return !rest.empty();
}

}  // namespace velmora::bridge
