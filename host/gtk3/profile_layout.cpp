#include "gtk3/profile_layout.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velmora::gtk {
namespace {

namespace fs = std::filesystem;

// WebKit's name of the origin velmora://app in the older layout.
constexpr const char* kOriginFolder = "velmora_app_0";

// Whether the origin file of a storage/ folder names velmora://app.
bool is_private_origin(const fs::path& folder) {
  std::ifstream in(folder / "origin", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("velmora") != std::string::npos && text.find("app") != std::string::npos;
}

void move_if_absent(const fs::path& from, const fs::path& to, std::string& failure) {
  std::error_code error;
  if (!fs::exists(from, error) || fs::exists(to, error)) return;
  fs::create_directories(to.parent_path(), error);
  if (!error) fs::rename(from, to, error);
  if (error) failure += from.string() + ": " + error.message() + "\n";
}

}  // namespace

std::string take_over_origin_storage(const std::string& data_dir) {
  std::string failure;
  const fs::path data(data_dir);
  std::error_code error;
  for (const auto& top : fs::directory_iterator(data / "storage", error)) {
    for (const auto& origin : fs::directory_iterator(top.path(), error)) {
      if (!origin.is_directory() || !is_private_origin(origin.path())) continue;
      // Each database keeps its folder name (the hash of its name) in both layouts.
      for (const auto& database : fs::directory_iterator(origin.path() / "IndexedDB", error)) {
        move_if_absent(database.path(),
                       data / "databases" / "indexeddb" / "v1" / kOriginFolder / database.path().filename(), failure);
      }
      const fs::path local = origin.path() / "LocalStorage" / "localstorage.sqlite3";
      const fs::path legacy = data / "localstorage" / (std::string(kOriginFolder) + ".localstorage");
      if (!fs::exists(legacy, error)) {
        for (const char* suffix : {"-wal", "-shm", ""}) {
          move_if_absent(fs::path(local.string() + suffix), fs::path(legacy.string() + suffix), failure);
        }
      }
    }
  }
  return failure;
}

}  // namespace velmora::gtk
