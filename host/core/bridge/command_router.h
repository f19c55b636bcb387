// Routes an authorised page call to the operation that answers it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/authorization.h"
#include "bridge/body_stream.h"
#include "bridge/call_key.h"
#include "bridge/protocol.h"
#include "bridge/window.h"

namespace velmora::bridge {

struct Invocation {
  std::string command;
  nlohmann::json args = nlohmann::json::object();           // the argument object of a JSON call
  std::vector<unsigned char> bytes;                         // the body of a raw-bytes call
  std::map<std::string, std::string, std::less<>> headers;  // lower-case names
  bool raw = false;
  std::shared_ptr<Window> window;  // the window whose page called

  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  static constexpr const char* kBytesType = "application/octet-stream";

  int status = 200;
  std::string body;                          // JSON text when status is 200, the error's detail otherwise; or raw bytes
  const char* content_type = nullptr;        // kBytesType for raw bytes; otherwise JSON or text by status
  std::optional<protocol::ErrorCode> error;  // set on every failure

  // Never throws: an answer that cannot be written as JSON (text that is not
  // UTF-8) becomes a failure reply instead.
  static Reply value(const nlohmann::json& answer) noexcept;
  static Reply bytes(std::string data) { return {200, std::move(data), kBytesType, std::nullopt}; }
  // A failure: `code` from the protocol's closed list, `detail` for a
  // developer (the code's name when empty), `status` the code's own unless given.
  static Reply failure(protocol::ErrorCode code, std::string detail = {}, int status = 0);
};

// The raw body of a call, still arriving.
struct StreamedBody {
  std::shared_ptr<BodyStream> stream;
  std::optional<std::size_t> declared;  // the length the caller announced
};

using Responder = std::function<void(Reply)>;
using Handler = std::function<void(Invocation, Responder)>;
// Runs an authorised raw-bytes call with its body still unread.
using StreamedHandler = std::function<void(Invocation, StreamedBody, Responder)>;

class CommandRouter {
 public:
  // A granted or refused plug-in operation; it runs only if the permission
  // set grants it. `streamed`, when given, takes a raw body as it arrives
  // instead of after it has been read into memory.
  void add_operation(std::string name, Handler handler, StreamedHandler streamed = {});
  // One of the host's own commands, which need no permission entry.
  void add_app_command(std::string name, Handler handler);

  bool exists(std::string_view name) const;
  bool is_app_command(std::string_view name) const;
  // Whether the operation has a streamed form.
  bool streams(std::string_view name) const;
  std::vector<std::string> names() const;

  // The refusal to send back (status 401, 403 or 404), or status 200 when the call may run.
  Reply authorize(const CallKey& key, const Caller& caller, std::string_view command) const;
  // Runs an authorised call; `respond` gets exactly one reply.
  void run(Invocation call, const Responder& respond) const;
  // Runs the streamed form of an authorised raw-bytes call.
  void run_streamed(Invocation call, StreamedBody body, const Responder& respond) const;

  // Authorises the call and, when allowed, runs it; `respond` gets exactly one reply.
  void dispatch(const CallKey& key, const Caller& caller, Invocation call, const Responder& respond) const;

 private:
  struct Entry {
    Handler handler;
    StreamedHandler streamed;
    bool app_command = false;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// The router with the host's own command `greet` installed.
void install_greet(CommandRouter& router);

}  // namespace velmora::bridge
