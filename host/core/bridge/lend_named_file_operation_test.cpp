#include "bridge/lend_named_file_operation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/test_doubles.h"

namespace velmora::bridge {
namespace {

namespace fs = std::filesystem;

class LendNamedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-lend-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "kept.vault") << "{}";
    add_lend_named_file_operation(router_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Reply lend(const std::shared_ptr<testing::FakeWindow>& window, const nlohmann::json& args) {
    std::optional<Reply> reply;
    Invocation call;
    call.command = "files.lend";
    call.args = args;
    call.window = window;
    router_.run(std::move(call), [&](Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Reply{});
  }

  fs::path dir_;
  CommandRouter router_;
};

TEST_F(LendNamedFileTest, ArmsTheWindowsAnswerWithTheNamedPathThenTellsThePage) {
  auto window = std::make_shared<testing::FakeWindow>();
  const auto path = (dir_ / "kept.vault").string();
  const auto token = window->named_->add(path, files::NamedBy::kSaved).value();

  const Reply reply = lend(window, {{"token", token}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(window->armed_, std::vector<std::vector<std::string>>{{path}});
  ASSERT_EQ(window->events_.size(), 1U);
  EXPECT_EQ(window->events_[0].first, kLentFileEvent);
  EXPECT_EQ(window->events_[0].second, nlohmann::json({{"token", token}}));
}

TEST_F(LendNamedFileTest, RefusesWithoutArmingAnything) {
  auto window = std::make_shared<testing::FakeWindow>();
  auto other = std::make_shared<testing::FakeWindow>();
  const auto token = window->named_->add((dir_ / "kept.vault").string(), files::NamedBy::kSaved).value();
  auto closed = std::make_shared<testing::FakeWindow>();
  const auto closed_token = closed->named_->add((dir_ / "kept.vault").string(), files::NamedBy::kSaved).value();
  closed->alive_ = false;

  struct Case {
    std::shared_ptr<testing::FakeWindow> window;
    nlohmann::json args;
    int status;
  };
  const std::vector<Case> cases = {
      {other, {{"token", token}}, 404},           // another window's token
      {window, {{"token", "not-a-token"}}, 404},  // no such token
      {window, {{"token", 7}}, 400},
      {window, nlohmann::json::object(), 400},
      {closed, {{"token", closed_token}}, 410},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lend(c.window, c.args).status, c.status) << c.args.dump();
    EXPECT_TRUE(c.window->armed_.empty()) << c.args.dump();
    EXPECT_TRUE(c.window->events_.empty()) << c.args.dump();
  }
}

}  // namespace
}  // namespace velmora::bridge
