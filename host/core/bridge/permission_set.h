// The operations granted to the host's own pages, fixed at build time.
#pragma once

#include <span>
#include <string_view>

namespace velmora::bridge {

struct PermissionGroup {
  std::string_view name;
  std::span<const std::string_view> operations;  // "group.operation" names
};

// Every group and its granted operations, in a fixed order.
std::span<const PermissionGroup> permission_groups();

// The one window label and the one origin the set is granted to.
inline constexpr std::string_view kGrantedWindow = "main";
inline constexpr std::string_view kPrivateOrigin = "velmora://app";

bool permission_set_grants(std::string_view operation);

// Link opener scope: addresses starting "mailto:", "tel:", "http://" or "https://".
bool opener_scope_allows(std::string_view url);

}  // namespace velmora::bridge
