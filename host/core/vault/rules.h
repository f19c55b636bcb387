// The tests a document passes before any key is derived, in the page's
// order: the format marker, the expiry, the open limit.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "vault/outcome.h"

namespace velmora::vault {

inline constexpr const char* kVaultFormat = "velmora-web";

// A count member (maxOpens, openCount) as the page reads it: a number or a
// text that reads as a finite one; anything else (absent, null, true, an
// array, an object) counts as 0.
double read_count(const nlohmann::ordered_json& document, const char* member);
bool is_expired(const nlohmann::ordered_json& document, std::int64_t now_ms);
bool is_exhausted(const nlohmann::ordered_json& document);

// The refusal the rules call for at `now_ms`, or nullopt when the document may be opened.
std::optional<VaultError> check_rules(const nlohmann::ordered_json& document, std::int64_t now_ms);

}  // namespace velmora::vault
