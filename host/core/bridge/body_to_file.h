// Writes a call's raw body to a file as the body arrives: the main loop reads
// it in pieces while a worker thread writes the pieces already read, so
// reading and writing overlap and at most a few pieces are held in memory.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "bridge/command_router.h"

namespace velmora::gtk {

struct BodyToFileRequest {
  std::string path;                      // already checked: a path the caller may write
  GInputStream* body = nullptr;          // the call's body
  std::optional<std::size_t> declared;   // the length the caller announced
  std::function<bool()> caller_present;  // false once the calling window has closed
};

// Replaces the file's content with the body, atomically (files::FileReplacement),
// and answers once: null when the new content is on disk under the path, or
// the error text. A body that ends early, runs past its announced length or
// fails to read leaves the target as it was and no new file behind.
void write_body_to_file(BodyToFileRequest request, bridge::Responder respond);

}  // namespace velmora::gtk
