#include "bridge/read_named_file_operation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bridge/test_doubles.h"

namespace velmora::bridge {
namespace {

namespace fs = std::filesystem;
using files::NamedBy;

class ReadNamedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-read-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "photo.bin", std::ios::binary) << std::string("\x00\xff\x01 bytes", 9);
    add_read_named_file_operation(router_, worker_.worker());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs files.read with `args` from `window`; the reply once the worker is done.
  Reply read(const std::shared_ptr<testing::FakeWindow>& window, const nlohmann::json& args) {
    std::optional<Reply> reply;
    Invocation call;
    call.command = "files.read";
    call.args = args;
    call.window = window;
    router_.run(std::move(call), [&](Reply r) { reply = std::move(r); });
    while (!reply && worker_.run_one()) {
    }
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Reply{});
  }

  fs::path dir_;
  CommandRouter router_;
  testing::ManualWorker worker_;
};

TEST_F(ReadNamedFileTest, AnswersTheRawBytesToTheWindowTheFileWasNamedInAsOftenAsAsked) {
  auto window = std::make_shared<testing::FakeWindow>();
  auto other = std::make_shared<testing::FakeWindow>();
  const auto token = window->named_->add((dir_ / "photo.bin").string(), NamedBy::kDrop).value();

  EXPECT_EQ(read(other, {{"token", token}}).status, 404);
  const Reply first = read(window, {{"token", token}});
  EXPECT_EQ(first.status, 200);
  EXPECT_STREQ(first.content_type, Reply::kBytesType);
  EXPECT_EQ(first.body, std::string("\x00\xff\x01 bytes", 9));
  // Read again later (the host may have sealed it meanwhile): the same bytes.
  EXPECT_EQ(read(window, {{"token", token}}).body, first.body);
  EXPECT_EQ(read(other, {{"token", token}}).status, 404);
}

TEST_F(ReadNamedFileTest, WithALimitAnswersOnlyTheFirstBytes) {
  auto window = std::make_shared<testing::FakeWindow>();
  const auto token = window->named_->add((dir_ / "photo.bin").string(), NamedBy::kSaved).value();
  const struct {
    nlohmann::json limit;
    std::string body;
  } cases[] = {
      {0, ""},
      {1, std::string("\x00", 1)},
      {8, std::string("\x00\xff\x01 byte", 8)},
      {9, std::string("\x00\xff\x01 bytes", 9)},
      {400, std::string("\x00\xff\x01 bytes", 9)},
  };
  for (const auto& c : cases) {
    const Reply reply = read(window, {{"token", token}, {"limit", c.limit}});
    EXPECT_EQ(reply.status, 200) << c.limit;
    EXPECT_EQ(reply.body, c.body) << c.limit;
  }
  for (const nlohmann::json& bad : {nlohmann::json(-1), nlohmann::json(1.5), nlohmann::json("8")})
    EXPECT_EQ(read(window, {{"token", token}, {"limit", bad}}).status, 400) << bad;
}

TEST_F(ReadNamedFileTest, WithARangeAnswersExactlyThoseBytesOrOutOfRange) {
  auto window = std::make_shared<testing::FakeWindow>();
  const auto token = window->named_->add((dir_ / "photo.bin").string(), NamedBy::kSaved).value();
  const struct {
    std::uint64_t offset;
    std::uint64_t length;
    int status;
    std::string body;
  } cases[] = {
      {0, 9, 200, std::string("\x00\xff\x01 bytes", 9)},
      {1, 2, 200, "\xff\x01"},
      {4, 5, 200, "bytes"},
      {9, 0, 200, ""},
      {0, 0, 200, ""},
      // Past the end: the file is not what the range was learnt from.
      {4, 6, 416, "out-of-range"},
      {10, 0, 416, "out-of-range"},
      {9, 1, 416, "out-of-range"},
      {1ULL << 52, 1ULL << 52, 416, "out-of-range"},
  };
  for (const auto& c : cases) {
    const Reply reply = read(window, {{"token", token}, {"offset", c.offset}, {"length", c.length}});
    EXPECT_EQ(reply.status, c.status) << c.offset << "+" << c.length;
    EXPECT_EQ(reply.body, c.body) << c.offset << "+" << c.length;
  }
  const nlohmann::json refused[] = {
      {{"offset", 1}},                               // a range needs both ends
      {{"length", 1}},                               //
      {{"offset", 0}, {"length", 1}, {"limit", 1}},  // a range or a limit, not both
      {{"offset", -1}, {"length", 1}},               //
      {{"offset", 0}, {"length", 1.5}},              //
      {{"offset", "0"}, {"length", 1}},              //
      {{"offset", 1ULL << 53}, {"length", 1}},       // beyond what the page counts exactly
      {{"offset", 1}, {"length", (1ULL << 53)}},     //
      {{"offset", 0}, {"length", UINT64_MAX}},       // would wrap around
  };
  for (nlohmann::json args : refused) {
    args["token"] = token;
    EXPECT_EQ(read(window, args).status, 400) << args;
  }
  std::filesystem::resize_file(dir_ / "photo.bin", 3);
  EXPECT_EQ(read(window, {{"token", token}, {"offset", 1}, {"length", 4}}).status, 416);
}

TEST_F(ReadNamedFileTest, RefusesBadArgumentsClosedWindowsAndFilesGoneMeanwhile) {
  auto window = std::make_shared<testing::FakeWindow>();
  EXPECT_EQ(read(window, {{"path", (dir_ / "photo.bin").string()}}).status, 400);
  EXPECT_EQ(read(window, {{"token", 7}}).status, 400);

  const auto gone = window->named_->add((dir_ / "later-removed").string(), NamedBy::kArgument).value();
  const Reply missing = read(window, {{"token", gone}});
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, "missing");

  const auto token = window->named_->add((dir_ / "photo.bin").string(), NamedBy::kDrop).value();
  window->alive_ = false;
  EXPECT_EQ(read(window, {{"token", token}}).status, 410);
}

}  // namespace
}  // namespace velmora::bridge
