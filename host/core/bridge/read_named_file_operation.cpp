#include "bridge/read_named_file_operation.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/user_file.h"

namespace velmora::bridge {

using protocol::ErrorCode;
namespace {

// The page keeps counts as doubles: a range ends at or before 2^53.
constexpr std::uint64_t kLargestPageCount = std::uint64_t{1} << 53;

// Which bytes a call asks for: the whole file, its first `limit` bytes, or
// exactly `length` bytes from `offset`.
struct ReadSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = std::numeric_limits<std::uint64_t>::max();
  bool exact = false;
};

std::optional<std::uint64_t> count_member(const nlohmann::json& args, const char* name) {
  const auto& given = args[name];
  if (!given.is_number_integer() || given.get<std::int64_t>() < 0) return std::nullopt;
  return given.get<std::uint64_t>();
}

Result<ReadSpan> read_span(const nlohmann::json& args) {
  const bool limit = args.contains("limit");
  const bool offset = args.contains("offset");
  const bool length = args.contains("length");
  ReadSpan span;
  if (limit) {
    if (offset || length) return Error{"invalid args for command `files.read`: a limit or a range, not both"};
    const auto count = count_member(args, "limit");
    if (!count) return Error{"invalid args `limit` for command `files.read`: expected a count of bytes"};
    span.length = *count;
    return span;
  }
  if (offset != length) return Error{"invalid args for command `files.read`: a range takes `offset` and `length`"};
  if (!offset) return span;
  const auto from = count_member(args, "offset");
  const auto count = count_member(args, "length");
  if (!from || !count || *from > kLargestPageCount || *count > kLargestPageCount - *from)
    return Error{"invalid args for command `files.read`: expected a range of bytes"};
  return ReadSpan{*from, *count, true};
}

}  // namespace

void add_read_named_file_operation(CommandRouter& router, const Worker& worker) {
  router.add_operation(protocol::kReadFile, [worker](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive())
      return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    if (!call.args.is_object() || !call.args.contains("token") || !call.args["token"].is_string())
      return respond(
          Reply::failure(ErrorCode::kBadRequest, "invalid args `token` for command `files.read`: expected a string"));
    auto span = read_span(call.args);
    if (!span) return respond(Reply::failure(ErrorCode::kBadRequest, span.error()));
    const auto path = call.window->named_files()->lookup(call.args["token"].get<std::string>());
    if (!path) return respond(Reply::failure(ErrorCode::kUnknownFile));
    auto read = std::make_shared<Result<std::string>>(Error{"unreadable"});
    worker(
        [read, path = *path, span = span.value()] {
          *read = span.exact ? files::read_user_file_range(path, span.offset, span.length)
                             : files::read_user_file(path, span.length);
        },
        [read, respond] {
          if (read->ok()) return respond(Reply::bytes(std::move(*read).value()));
          respond(read->error() == "out-of-range" ? Reply::failure(ErrorCode::kOutOfRange)
                                                  : Reply::failure(ErrorCode::kIo, read->error()));
        });
  });
}

}  // namespace velmora::bridge
