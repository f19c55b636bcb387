// What one command-line argument asks for. The desktop hands the program
// files and links through `Exec=velmora %U`: a path, a file:// URI, or a
// share link of the app's own page (velmora://app/index.html?v=ID). Anything
// else is refused before any file is read or any window navigates.
#pragma once

#include <string>
#include <string_view>

namespace velmora::files {

struct LaunchArgument {
  enum class Kind { kFile, kShareLink, kRefused };
  Kind kind = Kind::kRefused;
  std::string path;     // kFile: absolute, lexically normal; not yet checked on disk
  std::string query;    // kShareLink: the link's query, as given (without "?")
  std::string refusal;  // kRefused: "link" (another scheme, host or path, or no id) or "file-uri"
};

// `working_dir` resolves relative paths (the starting process's, which may
// not be the owner's); `page_path` is the page's path on the private origin
// ("/index.html").
LaunchArgument classify_launch_argument(std::string_view argument, std::string_view working_dir,
                                        std::string_view page_path);

}  // namespace velmora::files
