// GNOME's file manager, and others after it, offers the files it copies, cuts
// or drags as "x-special/gnome-copied-files": the action on the first line
// ("copy" or "cut"), then one URI a line. GTK reads "text/uri-list" as a file
// list but not this format, so both backends read it through this parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::files {

enum class CopiedAction { kCopy, kCut };

struct CopiedFile {
  std::string uri;                  // as offered
  std::optional<std::string> path;  // a local file's absolute path, decoded; none for any other URI
};

struct CopiedFiles {
  CopiedAction action = CopiedAction::kCopy;
  std::vector<CopiedFile> files;
};

// The files of "copy\nfile:///a\nfile:///b": lines end in LF or CRLF, the
// last one may lack its end, blank lines are left out, trailing NUL bytes
// (some senders count the terminator) are ignored. None when the first line
// is neither "copy" nor "cut": that is not this format.
std::optional<CopiedFiles> parse_gnome_copied_files(std::string_view text);

// The local path a "file:" URI names: "file:///tmp/a%20b" and
// "file://localhost/tmp/a%20b" give "/tmp/a b". None for another scheme, a
// file of another host, a path that is not absolute, a fragment, a control
// character, or an escape that would decode to "/" or a NUL byte (a path part
// must not hold either).
std::optional<std::string> local_path_of_file_uri(std::string_view uri);

}  // namespace velmora::files
