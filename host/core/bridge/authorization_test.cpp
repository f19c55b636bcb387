#include "bridge/authorization.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge/permission_set.h"

namespace velmora::bridge {
namespace {

// A throw while building these fails the test binary at start, which is fine for a test.
// NOLINTBEGIN(cert-err58-cpp)
const CallKey kKey = CallKey::from_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const std::string kRightKey = kKey.page_form();
// NOLINTEND(cert-err58-cpp)

bool host_knows(std::string_view op) {
  static const std::set<std::string, std::less<>> kKnown = {"greet", "dialog.save", "dialog.confirm", "fs.write_file",
                                                            "opener.open_url"};
  return kKnown.find(op) != kKnown.end();
}
bool is_app_command(std::string_view op) { return op == "greet"; }

struct AuthCase {
  const char* name;
  std::optional<std::string> key;
  const char* window;
  bool private_origin;
  const char* operation;
  Verdict verdict;
  const char* message;
};

class AuthorizationTest : public testing::TestWithParam<AuthCase> {};

TEST_P(AuthorizationTest, DecidesInOrder) {
  const auto& c = GetParam();
  const Caller caller{c.key, c.window, c.private_origin};
  const auto result = authorize(kKey, caller, c.operation, host_knows, is_app_command);
  EXPECT_EQ(result.verdict, c.verdict);
  EXPECT_EQ(result.message, c.message);
}

constexpr const char* kWrongKey = "0102030405060708090a0b0c0d0e0f11";

INSTANTIATE_TEST_SUITE_P(
    Matrix, AuthorizationTest,
    testing::Values(AuthCase{"granted", kRightKey, "main", true, "dialog.save", Verdict::kAllowed, ""},
                    AuthCase{"app_command", kRightKey, "main", true, "greet", Verdict::kAllowed, ""},
                    AuthCase{"no_key", std::nullopt, "main", true, "greet", Verdict::kBadKey,
                             "call refused: missing or wrong call key"},
                    AuthCase{"empty_key", std::string(), "main", true, "greet", Verdict::kBadKey,
                             "call refused: missing or wrong call key"},
                    AuthCase{"wrong_key", kWrongKey, "main", true, "greet", Verdict::kBadKey,
                             "call refused: missing or wrong call key"},
                    AuthCase{"key_prefix", kRightKey.substr(0, 31), "main", true, "greet", Verdict::kBadKey,
                             "call refused: missing or wrong call key"},
                    AuthCase{"key_longer", kRightKey + "0", "main", true, "greet", Verdict::kBadKey,
                             "call refused: missing or wrong call key"},
                    AuthCase{"key_upper_case", "0102030405060708090A0B0C0D0E0F10", "main", true, "greet",
                             Verdict::kBadKey, "call refused: missing or wrong call key"},
                    // the key is checked before anything else
                    AuthCase{"wrong_key_unknown_op", kWrongKey, "main", true, "nope", Verdict::kBadKey,
                             "call refused: missing or wrong call key"},
                    AuthCase{"unknown_op", kRightKey, "main", true, "foo", Verdict::kNotFound, "Command foo not found"},
                    AuthCase{"unknown_op_foreign", kRightKey, "", false, "foo", Verdict::kNotFound,
                             "Command foo not found"},
                    AuthCase{"ungranted_op", kRightKey, "main", true, "dialog.confirm", Verdict::kNotAllowed,
                             "Command dialog.confirm not allowed by ACL"},
                    AuthCase{"foreign_origin", kRightKey, "main", false, "fs.write_file", Verdict::kNotAllowed,
                             "Command fs.write_file not allowed by ACL"},
                    AuthCase{"foreign_origin_app_command", kRightKey, "main", false, "greet", Verdict::kNotAllowed,
                             "Command greet not allowed by ACL"},
                    AuthCase{"other_window", kRightKey, "second", true, "dialog.save", Verdict::kNotAllowed,
                             "Command dialog.save not allowed by ACL"},
                    AuthCase{"no_window", kRightKey, "", true, "opener.open_url", Verdict::kNotAllowed,
                             "Command opener.open_url not allowed by ACL"}),
    [](const testing::TestParamInfo<AuthCase>& info) { return std::string(info.param.name); });

TEST(OriginTest, OnlyThePrivateOriginIsTrusted) {
  struct Row {
    std::optional<std::string> origin, referer;
    bool trusted;
  };
  const Row rows[] = {
      {"velmora://app", std::nullopt, true},
      {std::nullopt, "velmora://app/index.html", true},
      {"velmora://app", "http://evil.example/", true},  // the Origin header decides when present
      {"http://127.0.0.1:8080", "velmora://app/index.html", false},
      {"null", std::nullopt, false},
      {"velmora://app.evil", std::nullopt, false},
      {"velmora://apps", std::nullopt, false},
      {std::nullopt, "velmora://app.evil/x", false},
      {std::nullopt, "velmora://app", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(from_private_origin(row.origin, row.referer), row.trusted)
        << row.origin.value_or("-") << " " << row.referer.value_or("-");
  }
}

TEST(CallKeyTest, FreshKeysDifferAndMatchOnlyThemselves) {
  auto a = CallKey::generate();
  auto b = CallKey::generate();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value().page_form().size(), 32u);
  EXPECT_NE(a.value().page_form(), b.value().page_form());
  EXPECT_TRUE(a.value().matches(a.value().page_form()));
  EXPECT_FALSE(a.value().matches(b.value().page_form()));
}

TEST(PermissionSetTest, SixteenGroupsOf130Operations) {
  const std::pair<const char*, std::size_t> expected[] = {
      {"application information", 9},
      {"events", 4},
      {"images", 5},
      {"menus", 22},
      {"paths", 8},
      {"resources", 1},
      {"tray", 12},
      {"webviews", 4},
      {"windows", 28},
      {"window frame", 4},
      {"native dialogs", 3},
      {"file system", 12},
      {"link opener", 2},
      {"named files", 2},
      {"native vault", 6},
      {"library", 8},
  };
  const auto groups = permission_groups();
  ASSERT_EQ(groups.size(), std::size(expected));
  std::set<std::string_view> all;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].name, expected[i].first);
    EXPECT_EQ(groups[i].operations.size(), expected[i].second) << groups[i].name;
    for (auto op : groups[i].operations) {
      EXPECT_TRUE(all.insert(op).second) << "listed twice: " << op;
      EXPECT_NE(op.find('.'), std::string_view::npos) << op;
    }
  }
  EXPECT_EQ(all.size(), 130u);
}

TEST(PermissionSetTest, GrantsTheUsedOperationsAndOnlyTheFrameActionsOnTheWindow) {
  for (const char* op :
       {"dialog.save", "dialog.message", "fs.write_file", "opener.open_url", "files.read", "files.lend", "vault.seal",
        "vault.commit", "vault.discard", "window.inner_size", "window.toggle_maximize", "window.minimize",
        "window.close", "window.start_move", "window.show_menu", "app.set_language"}) {
    EXPECT_TRUE(permission_set_grants(op)) << op;
  }
  for (const char* op : {"dialog.confirm", "dialog.ask", "window.destroy", "window.hide", "window.set_title",
                         "window.set_size", "window.set_position", "window.start_dragging", "greet", "", "fs."}) {
    EXPECT_FALSE(permission_set_grants(op)) << op;
  }
}

TEST(OpenerScopeTest, OnlyMailTelAndWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b#c", true},
      {"http://example.org", true},
      {"mailto:someone@example.org", true},
      {"tel:+390612345", true},
      {"file:///etc/passwd", false},
      {"velmora://app/index.html", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"data:text/html,x", false},
      {"https:example.org", false},
      {" https://example.org", false},
      {"smb://host/share", false},
      {"HTTPS://EXAMPLE.ORG", false},
      {"", false},
      // one address, nothing a launcher could read as more
      {"http://x\n--new-window=file:///etc/passwd", false},
      {"https://example.org/\r", false},
      {"mailto:a@b.org\tx", false},
      {"https://example.org/a b", false},
      {"https://exa\x7fmple.org", false},
      {"tel:+39\x01", false},
      {"https://", false},
      {"http:///path", false},
      {"mailto:", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_scope_allows(url), allowed) << url;
}

}  // namespace
}  // namespace velmora::bridge
