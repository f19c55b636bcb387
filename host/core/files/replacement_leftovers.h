// The new files a replacement writes beside its target are named
// "." NAME "." 16 hex digits ".tmp" and locked (flock) by their writer for as
// long as it runs. A writer that was killed leaves one behind, unlocked: the
// next write into that folder removes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::files {

// Whether `name` has the form of a replacement's new file.
bool is_replacement_name(std::string_view name);

// Removes from `folder` the regular files of that form, owned by this user,
// that no process holds locked; returns how many went. Files of any other
// name, links, folders and the files of writers still running are left alone.
std::size_t remove_stale_replacements(const std::string& folder);

}  // namespace velmora::files
