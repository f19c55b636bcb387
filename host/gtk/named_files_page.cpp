#include "gtk/named_files_page.h"

#include <nlohmann/json.hpp>

#include "bridge/protocol.h"
#include "files/user_file.h"
#include "gtk/app_window.h"
#include "gtk/file_chooser.h"

namespace velmora::gtk {
namespace {

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> hand_files_to_page(AppWindow& window, files::NamedBy origin,
                                            const std::vector<std::string>& paths, std::optional<PagePoint> point,
                                            const std::vector<RefusedFile>& turned_away, const std::string& view) {
  nlohmann::json named = nlohmann::json::array();
  nlohmann::json refused = nlohmann::json::array();
  std::vector<std::string> accepted;
  for (const auto& file : turned_away) refused.push_back({{"name", file.name}, {"reason", file.reason}});
  for (const auto& path : paths) {
    auto file = files::check_user_file(path);
    if (!file) {
      refused.push_back({{"name", base_name(path)}, {"reason", file.error()}});
      continue;
    }
    auto token = window.named_files()->add(file.value().path, origin);
    if (!token) {
      refused.push_back({{"name", file.value().name}, {"reason", "unreadable"}});
      continue;
    }
    accepted.push_back(file.value().path);
    named.push_back({{"token", token.value()},
                     {"name", file.value().name},
                     {"size", file.value().size},
                     {"type", file.value().type},
                     {"lastModified", file.value().last_modified_ms}});
  }
  nlohmann::json detail = {{"origin", files::named_by_text(origin)}, {"files", named}, {"refused", refused}};
  if (point) detail["point"] = {{"x", point->x}, {"y", point->y}};
  if (!view.empty()) detail["view"] = view;
  // The page takes dropped and given files through its hidden file input, as
  // disk-backed Files: never read whole into the page.
  const bool by_input = origin == files::NamedBy::kDrop || origin == files::NamedBy::kArgument;
  if (by_input && !accepted.empty()) arm_chooser_answer(window, accepted);
  window.send_page_event(bridge::protocol::kNamedFilesEvent, detail);
  return accepted;
}

void tell_page_refused_argument(AppWindow& window, const std::string& argument, const std::string& reason) {
  nlohmann::json detail = {{"origin", files::named_by_text(files::NamedBy::kArgument)},
                           {"files", nlohmann::json::array()},
                           {"refused", {{{"name", argument}, {"reason", reason}}}}};
  window.send_page_event(bridge::protocol::kNamedFilesEvent, detail);
}

}  // namespace velmora::gtk
