// The journal of temporaries. Every file the app creates under a temporary
// name, in any folder and on any file system, is first written down here (a
// small entry file in the profile, flushed before the temporary's first
// byte), and its entry goes once the temporary is gone or has its final name.
// A process killed in between leaves the entry behind, unlocked: the next
// start, and the next job, remove the temporary it names, so nothing outlives
// a crash, even on a drive whose folders no later write visits.
//
// An entry is locked (flock) by its writer for as long as it lives, so a
// cleaner never takes a running job's temporary for a killed one's. The
// journal folder must be on a file system with locks (the profile's).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "disk/disk_error.h"

namespace velmora::disk {

// Where entries go, for the whole process; empty (the default) keeps no
// journal. Set once at start, before any job runs.
void set_journal_folder(const std::string& folder);
std::string journal_folder();

// The profile's folder for private staging files (disk/atomic_file.h's
// create_private), for the whole process; empty until set at start.
void set_staging_folder(const std::string& folder);
std::string staging_folder();

class JournalEntry {
 public:
  JournalEntry() = default;
  // Writes down `temporary` (an absolute path) and flushes the entry to disk.
  // With no journal folder set, an empty entry that records nothing.
  static DiskResult<JournalEntry> record(const std::string& temporary);
  JournalEntry(JournalEntry&& other) noexcept;
  JournalEntry& operator=(JournalEntry&& other) noexcept;
  JournalEntry(const JournalEntry&) = delete;
  JournalEntry& operator=(const JournalEntry&) = delete;
  // Removes the entry: call once the temporary is gone or renamed.
  ~JournalEntry();
  void remove();

 private:
  std::string path_;
  int fd_ = -1;
};

// Removes every temporary whose entry no process holds, then the entry;
// returns how many temporaries went. Only regular files of this user whose
// name has the form of one of ours are removed.
std::size_t clear_journal();

// The names temporaries get: "." NAME "." 16 hex digits ".tmp" beside a
// target, "staged-" 16 hex digits ".tmp" in a private folder.
bool is_temporary_name(std::string_view name);
std::string random_hex16();

}  // namespace velmora::disk
