// The folder each kind of file was last saved to, kept in the profile's
// settings file so the save dialog starts there on the next save, in this
// run or a later one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora::files {

// The kind of a file to save, from the name proposed for it: "vault" for a
// .vault, "pdf" for a .pdf, "file" for anything else (content recovered from
// a vault). Letter case does not matter.
std::string save_kind(std::string_view proposed_name);

// The interface language the page last reported ("it", "en"), kept in the
// same settings file as "interfaceLanguage" so that what the host says before
// any page (--help) speaks it too; "" when none was kept.
std::string remembered_interface_language(const std::string& settings_file);
Result<Done> remember_interface_language(const std::string& settings_file, std::string_view lang);

class SaveFolders {
 public:
  // `settings_file`: a JSON object; this class owns its "saveFolders" member
  // and keeps every other member as it finds it.
  explicit SaveFolders(std::string settings_file) : settings_file_(std::move(settings_file)) {}

  // The folder a file of `kind` was last saved to, if one was recorded.
  std::optional<std::string> last(std::string_view kind) const;

  // Records the folder of `chosen_path` (an absolute path) for `kind`. The
  // settings file is replaced atomically: a failed write leaves it as it was.
  Result<Done> remember(std::string_view kind, std::string_view chosen_path) const;

  const std::string& settings_file() const { return settings_file_; }

 private:
  std::string settings_file_;
};

}  // namespace velmora::files
