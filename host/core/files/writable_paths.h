// Paths the file operations may write: empty at start, grows with each path
// the user chooses in the save dialog, never shrinks. Shared between the
// dialog (main thread) and file writes (worker threads).
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace velmora::files {

class WritablePaths {
 public:
  void add(std::string_view path);
  bool contains(std::string_view path) const;
  std::size_t size() const;

  // Lexical form used for comparison: "/a/./b//c" and "/a/b/c" are one path;
  // relative paths are never writable.
  static std::string normal_form(std::string_view path);

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

}  // namespace velmora::files
