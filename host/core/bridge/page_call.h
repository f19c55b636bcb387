// A page's call to the host as the transport received it, and how it is
// answered: checked, its body read (or handed on unread), then run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bridge/body_stream.h"
#include "bridge/call_key.h"
#include "bridge/command_router.h"
#include "bridge/window.h"

namespace velmora::bridge {

struct PageCall {
  std::string method;
  std::string operation;                                    // the path after /__ipc/, still percent-encoded
  std::map<std::string, std::string, std::less<>> headers;  // lower-case names
  std::shared_ptr<Window> window;                           // the calling page's window; null: none of ours
  // The call's body, nullptr when it has none. Opened once, and only for a
  // call that passed the checks.
  std::function<std::shared_ptr<BodyStream>()> open_body;
};

// Answers a page call; `respond` gets exactly one reply. A call that is not
// a POST, or that the router does not authorise (key, operation, window,
// origin), is refused before any of its body is read. A JSON body becomes
// the argument object; a raw body goes unread to the operation's streamed
// form when it has one, and is read into memory first otherwise. A call
// whose window closed while its body was read is answered "the calling
// window is gone" (410) without running. `router` must outlive the call.
void answer_page_call(const CommandRouter& router, const CallKey& key, const PageCall& call, const Responder& respond);

}  // namespace velmora::bridge
