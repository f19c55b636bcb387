#include "bridge/write_file_operation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/body_to_file.h"
#include "files/file_write.h"

namespace velmora::bridge {

void add_write_file_operation(CommandRouter& router, const Worker& worker) {
  const auto buffered = [worker](Invocation call, const Responder& respond) {
    if (!call.raw) return respond(Reply::failure("write_file takes the file's bytes as the call's body"));
    // The disk work runs on a worker thread; the answer comes back on the main loop.
    auto error = std::make_shared<std::optional<std::string>>();
    worker(
        [writable = call.window->writable_paths(), path = call.header("path"), options = call.header("options"),
         bytes = std::move(call.bytes), error] {
          auto result = files::write_file(*writable, {path, options, bytes});
          if (!result) *error = result.error();
        },
        [respond, error] { respond(*error ? Reply::failure(**error) : Reply::value(nullptr)); });
  };
  const auto streamed = [worker](const Invocation& call, StreamedBody body, const Responder& respond) {
    if (!call.window) return respond(Reply::failure("the calling window is gone", 410));
    auto target =
        files::check_write_target(*call.window->writable_paths(), call.header("path"), call.header("options"));
    if (!target) return respond(Reply::failure(target.error()));
    write_body_to_file({std::move(target).value(), std::move(body), call.window, worker}, respond);
  };
  router.add_operation("fs.write_file", buffered, streamed);
}

}  // namespace velmora::bridge
