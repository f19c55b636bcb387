// Scripts the host puts into its own pages at document start, before the
// page's own script: the bridge, the link-click handler and the alert handler.
#pragma once

#include <string>
#include <string_view>

namespace velmora::embed {

inline constexpr const char* kCallKeyHeader = "Velmora-Call-Key";
// The length of a raw-bytes body, which fetch() does not pass on to the host.
inline constexpr const char* kBodyLengthHeader = "Velmora-Body-Length";
inline constexpr const char* kIpcPathPrefix = "/__ipc/";

// Installs window.__VELMORA_INTERNALS__.invoke(command, payload, options),
// which attaches the key (its page form, bridge::CallKey::page_form) to every call.
std::string bridge_setup_script(std::string_view key);

// Installs window.__VELMORA__ with the core, dialog, fs and opener namespaces.
std::string global_bridge_script();

// Hands clicks on http(s)/mailto/tel links that open a new window (target
// "_blank", or Ctrl/Shift held) to the host's link opener.
std::string link_click_script();

// alert() shows the host's message box without waiting; confirm() becomes
// an asynchronous host call.
std::string alert_script();

// Installs window.vaultHost, the window bridge of the page's title bar:
// minimize(), toggleMaximize() and close() act on the window (close without
// asking again), startMove() and showMenu() hand a press on the title bar to
// the window manager, and guardClose(fn) registers the page's answer to a
// close the desktop asks for (fn() returns false when the page asks the user
// first; see bridge/close_request.h). The host asks through
// kCloseRequestedCall, which answers true when no guard is registered.
std::string window_bridge_script();
inline constexpr const char* kCloseRequestedCall =
    "return typeof window.__VELMORA_CLOSE_REQUESTED__ === 'function' ? window.__VELMORA_CLOSE_REQUESTED__() : true";

// Installs window.__VELMORA_DESKTOP__ = { language, colorScheme }: what the
// desktop prefers ("it", "en" or ""; "light", "dark" or ""), for a first
// start before the user has chosen. Other values are given as "".
std::string desktop_preferences_script(std::string_view language, std::string_view color_scheme);

}  // namespace velmora::embed
