#include "bridge/command_router.h"

#include <exception>

#include "bridge/greet.h"

namespace velmora::bridge {

using protocol::ErrorCode;

Reply Reply::value(const nlohmann::json& answer) noexcept {
  try {
    return {200, answer.dump(), nullptr, std::nullopt};
  } catch (const nlohmann::json::type_error&) {
    return failure(ErrorCode::kInternal, "the answer holds text that is not valid UTF-8", 500);
  } catch (const std::exception& e) {
    return failure(ErrorCode::kInternal, std::string("the answer could not be written: ") + e.what(), 500);
  }
}

Reply Reply::failure(ErrorCode code, std::string detail, int status) {
  return {status != 0 ? status : protocol::error_status(code),
          detail.empty() ? std::string(protocol::error_name(code)) : std::move(detail), nullptr, code};
}

std::optional<std::string> Invocation::header(std::string_view name) const {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

void CommandRouter::add_operation(std::string name, Handler handler, StreamedHandler streamed) {
  entries_[std::move(name)] = Entry{std::move(handler), std::move(streamed), false};
}

void CommandRouter::add_app_command(std::string name, Handler handler) {
  entries_[std::move(name)] = Entry{std::move(handler), {}, true};
}

bool CommandRouter::exists(std::string_view name) const { return entries_.find(name) != entries_.end(); }

bool CommandRouter::is_app_command(std::string_view name) const {
  const auto found = entries_.find(name);
  return found != entries_.end() && found->second.app_command;
}

bool CommandRouter::streams(std::string_view name) const {
  const auto found = entries_.find(name);
  return found != entries_.end() && found->second.streamed;
}

std::vector<std::string> CommandRouter::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

Reply CommandRouter::authorize(const CallKey& key, const Caller& caller, std::string_view command) const {
  const auto verdict = bridge::authorize(
      key, caller, command, [this](std::string_view n) { return exists(n); },
      [this](std::string_view n) { return is_app_command(n); });
  switch (verdict.verdict) {
    case Verdict::kBadKey:
      return Reply::failure(ErrorCode::kBadCallKey, verdict.message, 401);
    case Verdict::kNotFound:
      return Reply::failure(ErrorCode::kUnknownOperation, verdict.message, 404);
    case Verdict::kNotAllowed:
      return Reply::failure(ErrorCode::kNotAllowed, verdict.message, 403);
    case Verdict::kAllowed:
      break;
  }
  return Reply{200, {}, nullptr, std::nullopt};
}

void CommandRouter::dispatch(const CallKey& key, const Caller& caller, Invocation call,
                             const Responder& respond) const {
  auto verdict = authorize(key, caller, call.command);
  if (verdict.status != 200) return respond(std::move(verdict));
  run(std::move(call), respond);
}

void CommandRouter::run(Invocation call, const Responder& respond) const {
  const auto found = entries_.find(call.command);
  if (found == entries_.end())
    return respond(Reply::failure(ErrorCode::kUnknownOperation, "Command " + call.command + " not found", 404));
  const auto& handler = found->second.handler;
  try {
    handler(std::move(call), respond);
  } catch (const std::exception& e) {
    respond(Reply::failure(ErrorCode::kInternal, e.what(), 500));
  }
}

void CommandRouter::run_streamed(Invocation call, StreamedBody body, const Responder& respond) const {
  const auto found = entries_.find(call.command);
  if (found == entries_.end() || !found->second.streamed) {
    return respond(Reply::failure(ErrorCode::kUnknownOperation, "Command " + call.command + " not found", 404));
  }
  try {
    found->second.streamed(std::move(call), std::move(body), respond);
  } catch (const std::exception& e) {
    respond(Reply::failure(ErrorCode::kInternal, e.what(), 500));
  }
}

void install_greet(CommandRouter& router) {
  router.add_app_command(protocol::kGreet, [](const Invocation& call, const Responder& respond) {
    auto text = greet(call.args);
    respond(text ? Reply::value(text.value()) : Reply::failure(ErrorCode::kBadRequest, text.error()));
  });
}

}  // namespace velmora::bridge
