#include "bridge/read_named_file_operation.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "files/user_file.h"

namespace velmora::bridge {

void add_read_named_file_operation(CommandRouter& router, const Worker& worker) {
  router.add_operation("files.read", [worker](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(Reply::failure("the calling window is gone", 410));
    if (!call.args.is_object() || !call.args.contains("token") || !call.args["token"].is_string())
      return respond(Reply::failure("invalid args `token` for command `files.read`: expected a string"));
    auto limit = std::numeric_limits<std::uint64_t>::max();
    if (call.args.contains("limit")) {
      const auto& given = call.args["limit"];
      if (!given.is_number_integer() || given.get<std::int64_t>() < 0)
        return respond(Reply::failure("invalid args `limit` for command `files.read`: expected a count of bytes"));
      limit = given.get<std::uint64_t>();
    }
    const auto path = call.window->named_files()->lookup(call.args["token"].get<std::string>());
    if (!path) return respond(Reply::failure("unknown file", 404));
    auto read = std::make_shared<Result<std::string>>(Error{"unreadable"});
    worker([read, path = *path, limit] { *read = files::read_user_file(path, limit); },
           [read, respond] {
             respond(read->ok() ? Reply::bytes(std::move(*read).value()) : Reply::failure(read->error(), 500));
           });
  });
}

}  // namespace velmora::bridge
