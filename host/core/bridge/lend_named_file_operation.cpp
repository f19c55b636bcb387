#include "bridge/lend_named_file_operation.h"

#include <string>

namespace velmora::bridge {

using protocol::ErrorCode;

void add_lend_named_file_operation(CommandRouter& router) {
  router.add_operation(protocol::kLendFile, [](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive())
      return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    if (!call.args.is_object() || !call.args.contains("token") || !call.args["token"].is_string())
      return respond(
          Reply::failure(ErrorCode::kBadRequest, "invalid args `token` for command `files.lend`: expected a string"));
    const auto token = call.args["token"].get<std::string>();
    const auto path = call.window->named_files()->lookup(token);
    if (!path) return respond(Reply::failure(ErrorCode::kUnknownFile));
    call.window->arm_file_answer({*path});
    call.window->send_page_event(kLentFileEvent, {{"token", token}});
    respond(Reply::value({{"token", token}}));
  });
}

}  // namespace velmora::bridge
