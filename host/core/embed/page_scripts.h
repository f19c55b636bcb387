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

}  // namespace velmora::embed
