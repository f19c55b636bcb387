// What this run did to the library's files, shared by the operations that
// write them (library.keep, vault.seal with a library copy) and those that
// clean up (library.clear, library.list, library.remove with `stale`). A
// file is "written" once this run started writing it, and "pending" until
// the page confirms its record (library.kept) or the write fails. Written
// from job threads and the main loop.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace velmora::bridge {

class LibraryAccount {
 public:
  // Before the first byte of the file of `id`.
  void writing(const std::string& id) {
    const std::lock_guard lock(mutex_);
    written_.insert(id);
    pending_.insert(id);
  }
  // Its record is written, or the file never came to be.
  void settled(std::string_view id) {
    const std::lock_guard lock(mutex_);
    if (const auto found = pending_.find(id); found != pending_.end()) pending_.erase(found);
  }
  bool written(std::string_view id) const {
    const std::lock_guard lock(mutex_);
    return written_.contains(id);
  }
  bool pending(std::string_view id) const {
    const std::lock_guard lock(mutex_);
    return pending_.contains(id);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> written_;
  std::set<std::string, std::less<>> pending_;
};

}  // namespace velmora::bridge
