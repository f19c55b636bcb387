#include "bridge/body_to_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/test_doubles.h"

namespace velmora::bridge {
namespace {

namespace fs = std::filesystem;
using testing::FakeBody;
using testing::FakeWindow;
using testing::ManualWorker;
using Pace = FakeBody::Pace;

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  return out;
}

class BodyToFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/velmora-body-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    target_ = dir_ / "target.vault";
    std::ofstream(target_) << "old content";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void write(const std::shared_ptr<FakeBody>& body, std::optional<std::size_t> declared, const fs::path& path) {
    write_body_to_file({path.string(), StreamedBody{body, declared}, window_, worker_.worker()},
                       [this](const Reply& reply) { replies_.push_back(reply); });
  }
  // Runs the worker's jobs and delivers the body's reads until neither has anything left.
  void settle(FakeBody& body) {
    while (worker_.run_one() || body.deliver()) {
    }
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> files_in_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  fs::path target_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  ManualWorker worker_;
  std::vector<Reply> replies_;
};

TEST_F(BodyToFileTest, WritesTheWholeBodyWhateverItsPaceAndAnnouncement) {
  const std::string bytes = pattern(20 * kMiB + 123);  // several pieces
  for (const Pace pace : {Pace::kAtOnce, Pace::kWhenDelivered}) {
    for (const std::optional<std::size_t> declared :
         {std::optional<std::size_t>(bytes.size()), std::optional<std::size_t>()}) {
      replies_.clear();
      std::ofstream(target_) << "old content";
      auto body = std::make_shared<FakeBody>(bytes, pace, 3 * kMiB);
      write(body, declared, target_);
      settle(*body);
      ASSERT_EQ(replies_.size(), 1U);
      EXPECT_EQ(replies_[0].status, 200) << replies_[0].body;
      EXPECT_EQ(replies_[0].body, "null");
      EXPECT_TRUE(read(target_) == bytes);
      EXPECT_EQ(files_in_folder(), std::vector<std::string>{"target.vault"});
    }
  }
}

TEST_F(BodyToFileTest, AFailedBodyLeavesTheTargetAndNoNewFile) {
  struct Case {
    const char* name;
    std::size_t size;
    std::optional<std::size_t> declared;
    std::optional<std::size_t> error_at;
    std::string text;
  };
  const Case cases[] = {
      {"ends early", 9 * kMiB, 10 * kMiB, {}, "reading the call failed: the body ended early"},
      {"runs past its length",
       10 * kMiB + 1,
       10 * kMiB,
       {},
       "reading the call failed: the body is longer than declared"},
      {"fails to read", 10 * kMiB, {}, 9 * kMiB, "reading the call failed: connection reset"},
  };
  for (const auto& c : cases) {
    for (const Pace pace : {Pace::kAtOnce, Pace::kWhenDelivered}) {
      replies_.clear();
      auto body = std::make_shared<FakeBody>(pattern(c.size), pace, 2 * kMiB);
      if (c.error_at) body->fail_at(*c.error_at, "connection reset");
      write(body, c.declared, target_);
      settle(*body);
      ASSERT_EQ(replies_.size(), 1U) << c.name;
      EXPECT_EQ(replies_[0].status, 400) << c.name;
      EXPECT_EQ(replies_[0].body, c.text) << c.name;
      EXPECT_EQ(read(target_), "old content") << c.name;
      EXPECT_EQ(files_in_folder(), std::vector<std::string>{"target.vault"}) << c.name;
    }
  }
}

TEST_F(BodyToFileTest, AWindowThatClosedBeforeTheCommitKeepsTheOldContent) {
  auto body = std::make_shared<FakeBody>(pattern(kMiB), Pace::kWhenDelivered);
  write(body, kMiB, target_);
  worker_.run_one();  // the new file is open; the body is awaited
  window_->alive_ = false;
  settle(*body);
  ASSERT_EQ(replies_.size(), 1U);
  EXPECT_EQ(replies_[0].status, 410);
  EXPECT_EQ(replies_[0].body, "the calling window is gone");
  EXPECT_EQ(read(target_), "old content");
  EXPECT_EQ(files_in_folder(), std::vector<std::string>{"target.vault"});
}

TEST_F(BodyToFileTest, ATargetThatCannotBeWrittenIsRefusedBeforeAnyByteIsRead) {
  auto body = std::make_shared<FakeBody>("bytes", Pace::kAtOnce);
  write(body, 5, dir_ / "missing folder" / "x.vault");
  settle(*body);
  ASSERT_EQ(replies_.size(), 1U);
  EXPECT_EQ(replies_[0].status, 400);
  EXPECT_NE(replies_[0].body.find("missing folder"), std::string::npos) << replies_[0].body;
  EXPECT_EQ(body->reads(), 0);
}

TEST_F(BodyToFileTest, ReadingWaitsForTheDiskOnceAFewPiecesAreHeld) {
  const std::string bytes = pattern(64 * kMiB);
  auto body = std::make_shared<FakeBody>(bytes, Pace::kAtOnce);
  write(body, bytes.size(), target_);
  worker_.run_one();  // opens the new file; reading starts, and the first write waits for the worker
  EXPECT_GT(body->sent(), 0U);
  EXPECT_LE(body->sent(), 24 * kMiB);  // three pieces of 8 MiB
  settle(*body);
  ASSERT_EQ(replies_.size(), 1U);
  EXPECT_EQ(replies_[0].body, "null");
  EXPECT_TRUE(read(target_) == bytes);
}

// A full disk, played by a file size limit, in a process of its own: the
// first piece's write fails while the next read waits for bytes. (The
// writer's thread writes 4 MiB buffers behind the piece being filled: the
// limit falls inside the first, whose failure the piece's second buffer meets.)
TEST_F(BodyToFileTest, AFailedWriteIsAnsweredWithoutWaitingForTheRestOfTheBody) {
  const auto write_with_a_full_disk = [this] {
    const rlimit limit{2 * kMiB, 2 * kMiB};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto body = std::make_shared<FakeBody>(pattern(20 * kMiB), Pace::kWhenDelivered, 8 * kMiB);
    write(body, 20 * kMiB, target_);
    worker_.run_one();  // the new file is open; the first read waits
    body->deliver();    // one piece arrives: its write is queued and the next read waits
    while (worker_.run_one()) {
    }
    const bool answered = replies_.size() == 1 && replies_[0].status == 400 &&
                          replies_[0].body.find("File too large") != std::string::npos;
    const bool untouched = read(target_) == "old content" && files_in_folder().size() == 1;
    std::exit(answered && untouched && body->sent() == 8 * kMiB ? 0 : 1);
  };
  EXPECT_EXIT(write_with_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora::bridge
