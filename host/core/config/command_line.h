// The program's command line: two informational options, and the files and
// links a user or the desktop hands over, which are passed on untouched.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUnknownOption };
  Action action = Action::kRun;
  std::string unknown_option;           // the first one, when action is kUnknownOption
  std::vector<std::string> positional;  // files and URIs, in the order given
  bool create = false;                  // --create: the files go to the Create view, vaults too
};

// Reads the arguments after the program's name. "--help", "--version" and
// "--create" are the only options; "--" ends the options, so a file whose name starts
// with "-" can still be named; a lone "-" is an argument. An unknown option
// wins over the other two, "--help" over "--version".
CommandLine parse_command_line(std::span<const std::string> args);
CommandLine parse_command_line(int argc, const char* const* argv);

// What the process prints before it exits without starting the interface.
struct EarlyExit {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;
};

// The answer to an informational option or an unknown one; nothing when the
// application is to run. Its words are Italian, or English when `lang` is "en"
// (the interface language, see desktop_preferences.h).
std::optional<EarlyExit> early_exit(const CommandLine& command, const std::string& program, const std::string& version,
                                    std::string_view lang = "it");

inline constexpr int kUsageErrorStatus = 2;

}  // namespace velmora::config
