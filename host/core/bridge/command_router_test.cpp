/*
 * Tests the greeting, the writing of JSON replies and the router's dispatch. The greeting is
 * called directly, with good and bad arguments, while the dispatch test goes through a real key
 * and a router that holds `greet` and one plug-in operation. Most checks run over tables, and the
 * failing row is named by its arguments or its command.
 */
#include "bridge/command_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "bridge/greet.h"

namespace velmora::bridge {
namespace {

TEST(GreetTest, GreetsByName) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"name", "abc"}}, "Hello, abc! You've been greeted from the Velmora host."},
      {{{"name", ""}}, "Hello, ! You've been greeted from the Velmora host."},
      {{{"name", "Zoë"}, {"extra", 1}}, "Hello, Zoë! You've been greeted from the Velmora host."},
  };
  for (const auto& [args, text] : cases) {
    auto result = greet(args);
    ASSERT_TRUE(result.ok()) << args.dump();
    EXPECT_EQ(result.value(), text);
  }
}

TEST(GreetTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
  // Covers a missing name, two wrong types, an argument that is no object, and a misspelt key.
  // Only the two quoted names are checked, so the rest of the wording may change.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"name", 5}}, nlohmann::json{{"name", nullptr}},
                           nlohmann::json::array(), nlohmann::json{{"nom", "abc"}}}) {
    auto result = greet(args);
    ASSERT_FALSE(result.ok()) << args.dump();
    EXPECT_NE(result.error().find("`name`"), std::string::npos) << result.error();
    EXPECT_NE(result.error().find("`greet`"), std::string::npos) << result.error();
  }
}

TEST(ReplyTest, TextThatIsNotUtf8BecomesAFailureInsteadOfAThrow) {
  // A folder named in Latin-1, as a save dialog may hand it over.
  const std::string latin1 = "/home/u/caf\xe9/chosen.vault";
  Reply reply{};
  // In UTF-8 the byte 0xE9 must be followed by continuation bytes, and a slash is not one, so
  // dump() throws inside Reply::value and the reply turns into a failure.
  EXPECT_NO_THROW(reply = Reply::value(latin1));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "the answer holds text that is not valid UTF-8");
  EXPECT_NO_THROW(reply = Reply::value(nlohmann::json{{"path", latin1}}));
  EXPECT_EQ(reply.status, 500);

  reply = Reply::value("/home/u/café/chosen.vault");
  EXPECT_EQ(reply.status, 200);
  // The body is JSON text, hence the quotes around the path.
  EXPECT_EQ(reply.body, "\"/home/u/café/chosen.vault\"");
}

TEST(CommandRouterTest, RunsOnlyAuthorisedCalls) {
  const auto key = CallKey::from_bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  CommandRouter router;
  install_greet(router);
  // Counts runs of the plug-in operation, which has to stay at zero because the call is refused.
  int confirm_runs = 0;
  router.add_operation("dialog.confirm", [&](const Invocation&, const Responder& r) {
    ++confirm_runs;
    r(Reply::value(true));
  });
  struct Row {  // NOLINT(clang-analyzer-optin.performance.Padding): fields in reading order
    std::optional<std::string> key;
    bool private_origin;
    std::string command;
    nlohmann::json args;
    int status;
    std::string body;
  };
  // Only the first row succeeds. The 400 comes from `greet` itself, so that call was authorised
  // and ran; the other rows stop at the check. The fifth shows that an app command, though it
  // needs no permission entry, is still refused outside the private origin.
  const Row rows[] = {
      {key.page_form(),
       true,
       "greet",
       {{"name", "abc"}},
       200,
       "\"Hello, abc! You've been greeted from the Velmora host.\""},
      {key.page_form(), true, "greet", nlohmann::json::object(), 400,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {key.page_form(), true, "nope", {}, 404, "Command nope not found"},
      {key.page_form(), true, "dialog.confirm", {}, 403, "Command dialog.confirm not allowed by ACL"},
      {key.page_form(), false, "greet", {{"name", "abc"}}, 403, "Command greet not allowed by ACL"},
      {std::nullopt, true, "greet", {{"name", "abc"}}, 401, "call refused: missing or wrong call key"},
  };
  for (const auto& row : rows) {
    // Starts empty for each row, so a call that got no answer fails the assertion below.
    std::optional<Reply> reply;
    Invocation call;
    call.command = row.command;
    call.args = row.args;
    router.dispatch(key, Caller{row.key, "main", row.private_origin}, call, [&](const Reply& r) { reply = r; });
    ASSERT_TRUE(reply) << row.command;
    EXPECT_EQ(reply->status, row.status) << row.command;
    EXPECT_EQ(reply->body, row.body) << row.command;
  }
  EXPECT_EQ(confirm_runs, 0);
}

}  // namespace
}  // namespace velmora::bridge
