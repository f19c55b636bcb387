#include "vault/rules.h"

#include <cmath>

#include "vault/js_values.h"

namespace velmora::vault {

double read_count(const nlohmann::ordered_json& document, const char* member) {
  const auto found = document.find(member);
  if (found == document.end() || !(found->is_number() || found->is_string())) return 0;
  const double n = js_number(*found);
  return std::isfinite(n) ? n : 0;
}

bool is_expired(const nlohmann::ordered_json& document, std::int64_t now_ms) {
  const auto found = document.find("expiresAt");
  if (found == document.end() || !found->is_string()) return false;
  const auto moment = parse_moment(found->get_ref<const std::string&>());
  return moment && *moment <= now_ms;
}

bool is_exhausted(const nlohmann::ordered_json& document) {
  const double max_opens = read_count(document, "maxOpens");
  return max_opens > 0 && max_opens - read_count(document, "openCount") <= 0;
}

std::optional<VaultError> check_rules(const nlohmann::ordered_json& document, std::int64_t now_ms) {
  const auto format = document.find("format");
  if (!document.is_object() || format == document.end() || *format != kVaultFormat) {
    return VaultError{Failure::kNotAVault, "the format marker is not \"velmora-web\""};
  }
  if (is_expired(document, now_ms)) return VaultError{Failure::kExpired, "the vault has expired"};
  if (is_exhausted(document)) return VaultError{Failure::kExhausted, "the vault has reached its open limit"};
  return std::nullopt;
}

}  // namespace velmora::vault
