// Whether a page call may run: the call key first, then whether the
// operation exists, then whether it is granted to the calling window and
// origin. Nothing runs before all three pass.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call_key.h"

namespace velmora::bridge {

struct Caller {
  std::optional<std::string> presented_key;
  std::string window_label;  // empty when the request came from no window of ours
  bool private_origin = false;
};

enum class Verdict { kAllowed, kBadKey, kNotFound, kNotAllowed };

struct Authorization {
  Verdict verdict;
  std::string message;  // the text the page's promise rejects with; empty when allowed
};

// `exists` says whether the host knows the operation; `app_command` marks the
// host's own commands, which need no entry in the permission set.
Authorization authorize(const CallKey& key, const Caller& caller, std::string_view operation,
                        const std::function<bool(std::string_view)>& exists,
                        const std::function<bool(std::string_view)>& app_command);

// Decides from a request's Origin and Referer headers whether it comes from
// a page of the private origin. A request that names neither is not trusted.
bool from_private_origin(const std::optional<std::string>& origin, const std::optional<std::string>& referer);

}  // namespace velmora::bridge
