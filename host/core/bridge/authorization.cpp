#include "bridge/authorization.h"

#include "bridge/permission_set.h"

namespace velmora::bridge {

Authorization authorize(const CallKey& key, const Caller& caller, std::string_view operation,
                        const std::function<bool(std::string_view)>& exists,
                        const std::function<bool(std::string_view)>& app_command) {
  if (!caller.presented_key || !key.matches(*caller.presented_key)) {
    return {Verdict::kBadKey, "call refused: missing or wrong call key"};
  }
  const std::string name(operation);
  if (!exists(operation)) return {Verdict::kNotFound, "Command " + name + " not found"};
  const bool listed = app_command(operation) || permission_set_grants(operation);
  if (!listed || caller.window_label != kGrantedWindow || !caller.private_origin) {
    return {Verdict::kNotAllowed, "Command " + name + " not allowed by ACL"};
  }
  return {Verdict::kAllowed, {}};
}

bool from_private_origin(const std::optional<std::string>& origin, const std::optional<std::string>& referer) {
  if (origin) return *origin == kPrivateOrigin;
  if (referer) return referer->starts_with(std::string(kPrivateOrigin) + "/");
  return false;
}

}  // namespace velmora::bridge
