// The application configuration, fixed when the program is built.
#pragma once

#include <functional>
#include <string>

#include "embed/embedded_table.h"

namespace velmora::config {

struct WindowConfig {
  std::string label = "main";
  std::string title = "velmora";
  std::string url = "index.html";  // relative to the private origin
  int width = 800;                 // inner size, logical pixels
  int height = 600;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  // The page's title bar is the window's frame: client-side decorations with
  // no header of the window's own, the page's controls acting on the window.
  bool page_frame = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool zoom_hotkeys = false;
  bool incognito = false;          // off: the profile persists
  bool drag_drop_by_host = false;  // off: drops are the page's
  bool developer_tools = false;    // the release default
};

struct AppConfig {
  std::string product_name = "velmora";
  std::string version = "0.1.0";
  std::string identifier = "com.tarnwick.velmora";
  WindowConfig window;
  embed::EmbeddedTable files;
  bool global_bridge = true;
};

// The product's configuration around the given table. Throws when the table
// cannot serve the start page.
AppConfig make_app_config(embed::EmbeddedTable files);

inline constexpr std::size_t kConfigThreadStack = std::size_t{8} * 1024 * 1024;
inline constexpr int kConfigFailureStatus = 101;

// Runs `step` on a thread of its own with a stack of `stack_bytes` and waits
// for it. When the thread cannot be created, writes "unable to create thread
// with 8MiB stack" to stderr and exits; when `step` throws, writes that
// creating the generated configuration failed and exits with status 101.
AppConfig build_app_config(const std::function<AppConfig()>& step, std::size_t stack_bytes = kConfigThreadStack);

}  // namespace velmora::config
