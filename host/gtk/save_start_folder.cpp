#include "gtk/save_start_folder.h"

#include <glib.h>

#include <filesystem>

namespace velmora::gtk {
namespace {

bool is_folder(const char* path) { return path && g_file_test(path, G_FILE_TEST_IS_DIR); }

}  // namespace

std::string save_start_folder(const files::SaveFolders& folders, const std::string& proposed_name) {
  const std::filesystem::path proposed(proposed_name);
  if (proposed.is_absolute() && proposed.has_parent_path() && is_folder(proposed.parent_path().c_str())) {
    return proposed.parent_path().string();
  }
  if (const auto last = folders.last(files::save_kind(proposed_name)); last && is_folder(last->c_str())) return *last;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (is_folder(documents)) return documents;
  return g_get_home_dir();
}

}  // namespace velmora::gtk
