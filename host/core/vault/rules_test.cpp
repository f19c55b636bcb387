#include "vault/rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::vault {
namespace {

using nlohmann::ordered_json;

constexpr std::int64_t kNow = 1714557600000LL;  // 2024-05-01T10:00:00.000Z

ordered_json vault_with(const ordered_json& rules) {
  ordered_json doc = {{"format", "velmora-web"}, {"id", "x"}};
  for (const auto& [name, value] : rules.items()) {
    if (value.is_string() && value == "<absent>")
      doc.erase(name);
    else
      doc[name] = value;
  }
  return doc;
}

// The page's decryptVault on the same documents refuses (or not) in the same
// way; the interop test holds the tool to that over the same kinds of cases.
TEST(RulesTest, RefusesInThePagesOrder) {
  const std::optional<Failure> ok;
  const std::pair<ordered_json, std::optional<Failure>> cases[] = {
      {ordered_json::object(), ok},
      {{{"format", "<absent>"}}, Failure::kNotAVault},
      {{{"format", "Velmora-Web"}}, Failure::kNotAVault},
      {{{"format", ordered_json::array({"velmora-web"})}}, Failure::kNotAVault},
      {{{"format", "other"}, {"expiresAt", "2000-01-01T00:00:00.000Z"}}, Failure::kNotAVault},
      {{{"expiresAt", nullptr}}, ok},
      {{{"expiresAt", ""}}, ok},
      {{{"expiresAt", "not a date"}}, ok},
      {{{"expiresAt", 0}}, ok},
      {{{"expiresAt", "2024-05-01T10:00:00.000Z"}}, Failure::kExpired},  // the very moment counts as passed
      {{{"expiresAt", "2024-05-01T10:00:00.001Z"}}, ok},
      {{{"expiresAt", "2024-05-01T09:59:59.999Z"}}, Failure::kExpired},
      {{{"expiresAt", "2024-04-30"}}, Failure::kExpired},
      {{{"maxOpens", 3}, {"openCount", 2}}, ok},
      {{{"maxOpens", 3}, {"openCount", 3}}, Failure::kExhausted},
      {{{"maxOpens", 3}, {"openCount", 4}}, Failure::kExhausted},
      {{{"maxOpens", 1}}, ok},
      {{{"maxOpens", 0}, {"openCount", 9}}, ok},
      {{{"maxOpens", nullptr}, {"openCount", 9}}, ok},
      {{{"maxOpens", "2"}, {"openCount", "2"}}, Failure::kExhausted},
      {{{"maxOpens", "two"}, {"openCount", 9}}, ok},
      {{{"maxOpens", true}, {"openCount", 1}}, ok},
      {{{"maxOpens", ordered_json::array({2})}, {"openCount", 2}}, ok},
      {{{"maxOpens", " 0x3 "}, {"openCount", ordered_json::array({3})}}, ok},
      {{{"maxOpens", 3}, {"openCount", ordered_json::object()}}, ok},
      {{{"maxOpens", 2}, {"openCount", "lots"}}, ok},
      {{{"maxOpens", 0.5}, {"openCount", 0.5}}, Failure::kExhausted},
      {{{"maxOpens", -1}, {"openCount", -5}}, ok},
      {{{"maxOpens", 1}, {"openCount", 1}, {"expiresAt", "2000-01-01"}}, Failure::kExpired},
  };
  for (const auto& [rules, expected] : cases) {
    const auto refusal = check_rules(vault_with(rules), kNow);
    ASSERT_EQ(refusal.has_value(), expected.has_value()) << rules.dump();
    if (refusal) {
      EXPECT_EQ(refusal->failure, *expected) << rules.dump();
    }
  }
  EXPECT_EQ(check_rules(ordered_json::array(), kNow)->failure, Failure::kNotAVault);
}

}  // namespace
}  // namespace velmora::vault
