#include "bridge/write_file_operation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/body_to_file.h"
#include "files/file_write.h"

namespace velmora::bridge {

using protocol::ErrorCode;

void add_write_file_operation(CommandRouter& router, const Worker& worker) {
  const auto buffered = [worker](Invocation call, const Responder& respond) {
    if (!call.raw)
      return respond(Reply::failure(ErrorCode::kBadRequest, "write_file takes the file's bytes as the call's body"));
    // The disk work runs on a worker thread; the answer comes back on the main loop.
    auto error = std::make_shared<std::optional<std::string>>();
    worker(
        [writable = call.window->writable_paths(), path = call.header("path"), options = call.header("options"),
         bytes = std::move(call.bytes), error] {
          auto result = files::write_file(*writable, {path, options, bytes});
          if (!result) *error = result.error();
        },
        [respond, error] { respond(*error ? Reply::failure(ErrorCode::kIo, **error, 400) : Reply::value(nullptr)); });
  };
  const auto streamed = [worker](const Invocation& call, StreamedBody body, const Responder& respond) {
    if (!call.window) return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    auto target =
        files::check_write_target(*call.window->writable_paths(), call.header("path"), call.header("options"));
    if (!target) return respond(Reply::failure(ErrorCode::kForbiddenPath, target.error(), 400));
    write_body_to_file({std::move(target).value(), std::move(body), call.window, worker}, respond);
  };
  router.add_operation(protocol::kWriteFile, buffered, streamed);
}

}  // namespace velmora::bridge
