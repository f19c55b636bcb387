#include "bridge/page_call.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/authorization.h"
#include "bridge/body_frame.h"
#include "bridge/call_body.h"
#include "embed/page_scripts.h"
#include "embed/percent_decode.h"
#include "vault/secret.h"

namespace velmora::bridge {
namespace {

using Headers = std::map<std::string, std::string, std::less<>>;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::string> header(const Headers& headers, std::string_view name) {
  const auto found = headers.find(lower(name));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

// The body's length as the caller announced it (see bridge/body_frame.h).
std::optional<std::size_t> declared_length(const Headers& headers) {
  const auto content_length = header(headers, "Content-Length");
  const auto announced = header(headers, embed::kBodyLengthHeader);
  return declared_body_length(content_length ? std::optional<std::string_view>(*content_length) : std::nullopt,
                              announced ? std::optional<std::string_view>(*announced) : std::nullopt);
}

// Runs a call whose body has been read (or that had none).
void run_read_call(const CommandRouter& router, Invocation call, bool json_body, const Responder& respond) {
  // A window that closed while its body was read has nobody left to answer.
  if (!call.window || !call.window->alive())
    return respond(Reply::failure(protocol::ErrorCode::kWindowGone, "the calling window is gone"));
  if (json_body) {
    const auto& text = call.bytes;
    // The body may carry a password: the parser's buffers are wiped as they
    // go, and the body's bytes before its memory does.
    call.args = text.empty() ? nlohmann::json::object() : vault::parse_secret_json(text);
    vault::wipe(call.bytes);
    if (call.args.is_discarded())
      return respond(Reply::failure(protocol::ErrorCode::kBadRequest, "the call's arguments are not valid JSON"));
  } else {
    call.raw = true;
  }
  router.run(std::move(call), respond);
}

}  // namespace

void answer_page_call(const CommandRouter& router, const CallKey& key, const PageCall& page_call,
                      const Responder& respond) {
  if (page_call.method != "POST")
    return respond(Reply::failure(protocol::ErrorCode::kBadRequest, "calls use POST", 405));

  const auto& headers = page_call.headers;
  const Caller caller{header(headers, embed::kCallKeyHeader),
                      page_call.window ? page_call.window->label() : std::string(),
                      from_private_origin(header(headers, "Origin"), header(headers, "Referer"))};
  Invocation call;
  call.command = embed::percent_decode(page_call.operation);
  call.window = page_call.window;
  // Refused calls end here: nothing of the body is read, nothing runs.
  const auto verdict = router.authorize(key, caller, call.command);
  if (verdict.status != 200) return respond(verdict);

  const std::string key_header = lower(embed::kCallKeyHeader);
  const std::string length_header = lower(embed::kBodyLengthHeader);
  for (const auto& [name, value] : headers) {
    if (name != key_header && name != length_header) call.headers[name] = value;
  }
  const bool json_body = header(headers, "Content-Type").value_or("").starts_with("application/json");
  const auto declared = declared_length(headers);
  auto body = page_call.open_body ? page_call.open_body() : nullptr;
  if (body && !json_body && router.streams(call.command)) {
    call.raw = true;
    return router.run_streamed(std::move(call), StreamedBody{std::move(body), declared}, respond);
  }
  if (!body) return run_read_call(router, std::move(call), json_body, respond);
  auto pending = std::make_shared<Invocation>(std::move(call));
  read_call_body(std::move(body), declared,
                 [&router, pending, json_body, respond](Result<std::vector<unsigned char>> bytes) {
                   if (!bytes) return respond(Reply::failure(protocol::ErrorCode::kBadRequest, bytes.error()));
                   pending->bytes = std::move(bytes).value();
                   run_read_call(router, std::move(*pending), json_body, respond);
                 });
}

}  // namespace velmora::bridge
