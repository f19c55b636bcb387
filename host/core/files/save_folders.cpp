#include "files/save_folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>

#include "embed/percent_decode.h"
#include "files/file_write.h"

namespace velmora::files {
namespace {

constexpr const char* kMember = "saveFolders";

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// The settings as an object; a missing or unreadable file reads as empty,
// so a damaged file costs the remembered folders and nothing else.
nlohmann::json read_settings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nlohmann::json::object();
  auto settings =
      nlohmann::json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), nullptr, false);
  return settings.is_object() ? settings : nlohmann::json::object();
}

Result<Done> write_settings(const std::string& path, const nlohmann::json& settings) {
  const std::string text = settings.dump(2) + "\n";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  return replace_file_contents(path, std::span(bytes, text.size()));
}

constexpr const char* kLanguageMember = "interfaceLanguage";

}  // namespace

std::string remembered_interface_language(const std::string& settings_file) {
  const auto settings = read_settings(settings_file);
  const auto lang = settings.find(kLanguageMember);
  if (lang == settings.end() || !lang->is_string()) return "";
  const auto text = lang->get<std::string>();
  return text == "it" || text == "en" ? text : "";
}

Result<Done> remember_interface_language(const std::string& settings_file, std::string_view lang) {
  if (lang != "it" && lang != "en") return Error{"not an interface language: " + std::string(lang)};
  auto settings = read_settings(settings_file);
  if (settings.value(kLanguageMember, "") == lang) return Done{};
  settings[kLanguageMember] = std::string(lang);
  return write_settings(settings_file, settings);
}

std::string save_kind(std::string_view proposed_name) {
  if (ends_with_ignoring_case(proposed_name, ".vault")) return "vault";
  if (ends_with_ignoring_case(proposed_name, ".pdf")) return "pdf";
  return "file";
}

std::optional<std::string> SaveFolders::last(std::string_view kind) const {
  const auto settings = read_settings(settings_file_);
  const auto folders = settings.find(kMember);
  if (folders == settings.end() || !folders->is_object()) return std::nullopt;
  const auto folder = folders->find(kind);
  if (folder == folders->end() || !folder->is_string()) return std::nullopt;
  auto path = folder->get<std::string>();
  if (!std::filesystem::path(path).is_absolute()) return std::nullopt;
  return path;
}

Result<Done> SaveFolders::remember(std::string_view kind, std::string_view chosen_path) const {
  const std::filesystem::path chosen(chosen_path);
  if (!chosen.is_absolute() || !chosen.has_parent_path()) return Error{"not an absolute path: " + chosen.string()};
  const std::string folder = chosen.parent_path().string();
  // The settings are JSON text, which cannot hold a name in another encoding.
  if (!embed::is_valid_utf8(folder)) return Error{"not a UTF-8 path: " + folder};
  auto settings = read_settings(settings_file_);
  auto& folders = settings[kMember];
  if (!folders.is_object()) folders = nlohmann::json::object();
  folders[std::string(kind)] = folder;
  return write_settings(settings_file_, settings);
}

}  // namespace velmora::files
