// Writes a call's raw body to a file as the body arrives: the main loop reads
// it in pieces while a worker thread writes the pieces already read, so
// reading and writing overlap and at most a few pieces are held in memory.
#pragma once

#include <memory>
#include <string>

#include "bridge/command_router.h"
#include "bridge/window.h"
#include "bridge/worker.h"

namespace velmora::bridge {

struct BodyToFileRequest {
  std::string path;                      // already checked: a path the caller may write
  StreamedBody body;                     // the call's body
  std::shared_ptr<const Window> caller;  // the calling window
  Worker worker;                         // where the disk work runs
};

// Replaces the file's content with the body, atomically (files::FileReplacement),
// and answers once: null when the new content is on disk under the path, or
// the error text ("the calling window is gone", 410, when the caller closed
// before the commit). A body that ends early, runs past its announced length
// or fails to read leaves the target as it was and no new file behind.
void write_body_to_file(BodyToFileRequest request, Responder respond);

}  // namespace velmora::bridge
