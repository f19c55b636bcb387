#include "gtk/launch_arguments.h"

#include <glib.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "files/launch_argument.h"
#include "files/user_file.h"
#include "gtk/app_window.h"
#include "gtk/named_files_page.h"
#include "gtk/shell.h"

namespace velmora::gtk {
namespace {

using files::LaunchArgument;

const char* refusal_text(const std::string& reason) {
  if (reason == "link") return "not a link of this application";
  if (reason == "file-uri") return "not a file on this computer";
  if (reason == "missing") return "no such file";
  if (reason == "folder") return "a folder, not a file";
  if (reason == "unreadable") return "cannot be read";
  return "not a regular file";
}

}  // namespace

std::string read_launch_arguments(const std::vector<std::string>& arguments, const std::string& page_path,
                                  bool create) {
  g_autofree char* cwd = g_get_current_dir();
  nlohmann::json items = nlohmann::json::array();
  for (const std::string& argument : arguments) {
    const LaunchArgument read = files::classify_launch_argument(argument, cwd, page_path);
    switch (read.kind) {
      case LaunchArgument::Kind::kFile: {
        if (auto file = files::check_user_file(read.path); !file) {
          std::fprintf(stderr, "velmora: %s: %s\n", argument.c_str(), refusal_text(file.error()));
        }
        items.push_back({{"file", read.path}});
        if (create) items.back()["view"] = "create";
        break;
      }
      case LaunchArgument::Kind::kShareLink:
        items.push_back({{"link", read.query}});
        break;
      case LaunchArgument::Kind::kRefused:
        std::fprintf(stderr, "velmora: %s: %s\n", argument.c_str(), refusal_text(read.refusal));
        items.push_back({{"refused", argument}, {"reason", read.refusal}});
        break;
    }
  }
  return items.empty() ? "" : items.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

void open_launch(Shell& shell, const std::string& launch, bool first_start) {
  nlohmann::json items = nlohmann::json::parse(launch.empty() ? "[]" : launch, nullptr, false);
  if (!items.is_array()) items = nlohmann::json::array();
  std::vector<std::pair<std::string, std::string>> refused;
  AppWindow* last = nullptr;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    if (item.contains("refused") && item["refused"].is_string()) {
      refused.emplace_back(item["refused"].get<std::string>(), item.value("reason", "link"));
    } else if (item.contains("link") && item["link"].is_string()) {
      last = &shell.open_window(item["link"].get<std::string>());
    } else if (item.contains("file") && item["file"].is_string()) {
      const std::string path = item["file"].get<std::string>();
      const std::string view = item.contains("view") && item["view"] == "create" ? "create" : "";
      // A file that cannot be read opens no window of its own.
      if (auto file = files::check_user_file(path); !file) {
        refused.emplace_back(path, file.error());
        continue;
      }
      AppWindow& window = shell.open_window();
      std::weak_ptr<AppWindow> held = window.shared_from_this();
      window.when_loaded([held, path, view] {
        if (auto window = held.lock())
          hand_files_to_page(*window, files::NamedBy::kArgument, {path}, std::nullopt, {}, view);
      });
      last = &window;
    }
  }
  if (!last && (first_start || refused.empty())) last = &shell.open_window();
  if (!last) last = shell.newest_window();
  if (last) gtk_window_present(last->gtk_window());
  if (!last || refused.empty()) return;
  std::vector<RefusedFile> names;
  names.reserve(refused.size());
  for (const auto& [argument, reason] : refused) names.push_back({argument, reason});
  std::weak_ptr<AppWindow> held = last->shared_from_this();
  last->when_loaded([held, names] {
    if (auto window = held.lock()) hand_files_to_page(*window, files::NamedBy::kArgument, {}, std::nullopt, names);
  });
}

}  // namespace velmora::gtk
