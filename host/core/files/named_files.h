// The files the user named in one window: by dropping them on it, by giving
// them to the program on its command line (or the desktop doing so), or by
// choosing them in a file chooser. The page sees only an opaque token per
// file and turns it into the file's bytes through the bridge; it never sees
// a path, and it cannot name a file the user did not.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora::files {

// kSaved: a file the window's page had the host write (a sealed vault kept
// for the page to read back).
enum class NamedBy { kDrop, kArgument, kChooser, kSaved };

std::string_view named_by_text(NamedBy origin);  // "drop", "argument", "chooser", "saved"

class NamedFiles {
 public:
  // A fresh token (32 hex digits, 128 random bits) for `path`; fails only
  // when the system's random generator does.
  Result<std::string> add(std::string path, NamedBy origin);
  // The path behind a token. A token lasts as long as its window: the page
  // may read a file, show it, and later have the host seal or open it.
  std::optional<std::string> lookup(std::string_view token) const;
  std::size_t size() const;

 private:
  struct Entry {
    std::string path;
    NamedBy origin;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace velmora::files
