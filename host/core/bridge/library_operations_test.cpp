#include "bridge/library_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bridge/test_doubles.h"

namespace velmora::bridge {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class LibraryOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-library-ops-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "sealed.vault") << R"({"id":"v1","ciphertext":"QUJD","tag":"t"})";
    token_ = window_->named_->add((dir_ / "sealed.vault").string(), files::NamedBy::kSaved).value();
    const Worker at_once = [](const std::function<void()>& work, const std::function<void()>& then) {
      work();
      if (then) then();
    };
    add_library_operations(router_, {.worker = at_once, .folder = (dir_ / "library").string()});
  }
  void TearDown() override { fs::remove_all(dir_); }

  Reply run(const std::string& operation, const json& args) {
    std::optional<Reply> reply;
    Invocation call;
    call.command = operation;
    call.args = args;
    call.window = window_;
    router_.run(std::move(call), [&](Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << operation;
    return reply.value_or(Reply{});
  }
  std::vector<std::string> files_kept() const {
    std::vector<std::string> names;
    if (!fs::exists(dir_ / "library")) return names;
    for (const auto& entry : fs::directory_iterator(dir_ / "library")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string token_;
  std::shared_ptr<testing::FakeWindow> window_ = std::make_shared<testing::FakeWindow>();
  CommandRouter router_;
};

// Every operation that takes an id refuses one the page forged, before any file is touched.
TEST_F(LibraryOperationsTest, RefusesAForgedIdInEveryOperation) {
  ASSERT_EQ(run("library.keep", {{"token", token_}, {"id", "v1"}}).status, 200);
  const std::string target = (dir_ / "export.vault").string();
  window_->writable_->add(target);
  const json forged[] = {"../sealed", "..", "/etc/passwd", "v1/../v1", "V1", "", 7, nullptr, "v1.vault"};
  for (const auto& id : forged) {
    const std::vector<std::pair<std::string, json>> calls = {
        {"library.keep", {{"token", token_}, {"id", id}}},
        {"library.kept", {{"id", id}}},
        {"library.name", {{"id", id}}},
        {"library.export", {{"id", id}, {"target", target}, {"head", "{"}, {"tail", "}"}}},
        {"library.remove", {{"ids", json::array({"v1", id})}}},
    };
    for (const auto& [operation, args] : calls) {
      const Reply reply = run(operation, args);
      EXPECT_EQ(reply.error, protocol::ErrorCode::kBadRequest) << operation << " " << id.dump();
    }
  }
  EXPECT_EQ(files_kept(), std::vector<std::string>{"v1.vault"});
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::exists(dir_ / "sealed.vault"));
}

TEST_F(LibraryOperationsTest, KeepsNamesAndExportsByIdAndTokenOnly) {
  EXPECT_EQ(run("library.keep", {{"token", "made-up"}, {"id", "v1"}}).error, protocol::ErrorCode::kUnknownFile);
  const Reply kept = run("library.keep", {{"token", token_}, {"id", "v1"}});
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(json::parse(kept.body)["size"], fs::file_size(dir_ / "sealed.vault"));

  const Reply named = run("library.name", {{"id", "v1"}});
  ASSERT_EQ(named.status, 200);
  const auto token = json::parse(named.body)["token"].get<std::string>();
  EXPECT_EQ(window_->named_->lookup(token), (dir_ / "library" / "v1.vault").string());
  EXPECT_EQ(run("library.name", {{"id", "v2"}}).error, protocol::ErrorCode::kUnknownFile);

  // Only a path the save dialog gave.
  const std::string target = (dir_ / "export.vault").string();
  const json args = {{"id", "v1"},
                     {"target", target},
                     {"head", R"({"id":"v1","openCount":1,"ciphertext":")"},
                     {"tail", R"(","tag":"t"})"}};
  EXPECT_EQ(run("library.export", args).error, protocol::ErrorCode::kForbiddenPath);
  window_->writable_->add(target);
  ASSERT_EQ(run("library.export", args).status, 200);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            R"({"id":"v1","openCount":1,"ciphertext":"QUJD","tag":"t"})");
}

TEST_F(LibraryOperationsTest, ClearSparesAFileWhoseRecordIsBeingWrittenAndListSparesThisRunsFiles) {
  // An earlier run's file, with no record: listed for the page to judge.
  fs::create_directories(dir_ / "library");
  std::ofstream(dir_ / "library" / "old.vault") << "{}";
  ASSERT_EQ(run("library.keep", {{"token", token_}, {"id", "v1"}}).status, 200);
  ASSERT_EQ(run("library.keep", {{"token", token_}, {"id", "v2"}}).status, 200);
  EXPECT_EQ(json::parse(run("library.list", json::object()).body)["ids"], json::array({"old"}));

  // v1's record is written; v2's is not yet: Clear all spares v2.
  ASSERT_EQ(run("library.kept", {{"id", "v1"}}).status, 200);
  const Reply cleared = run("library.clear", json::object());
  EXPECT_EQ(json::parse(cleared.body)["removed"], 2);
  EXPECT_EQ(files_kept(), std::vector<std::string>{"v2.vault"});

  // Removing stale files spares what this run wrote; a plain remove does not.
  EXPECT_EQ(json::parse(run("library.remove", {{"ids", {"v2"}}, {"stale", true}}).body)["removed"], 0);
  EXPECT_EQ(json::parse(run("library.remove", {{"ids", {"v2"}}}).body)["removed"], 1);
  EXPECT_TRUE(files_kept().empty());
}

TEST_F(LibraryOperationsTest, RoomAnswersForTheProfilesDisk) {
  const Reply small = run("library.room", {{"size", 1}});
  ASSERT_EQ(small.status, 200);
  const auto answer = json::parse(small.body);
  EXPECT_EQ(answer["room"], answer["available"].get<std::uint64_t>() > answer["margin"].get<std::uint64_t>());
  EXPECT_EQ(json::parse(run("library.room", {{"size", answer["total"]}}).body)["room"], false);
  EXPECT_EQ(run("library.room", {{"size", -1}}).error, protocol::ErrorCode::kBadRequest);
}

TEST_F(LibraryOperationsTest, AnswersNothingForAClosedWindow) {
  window_->alive_ = false;
  EXPECT_EQ(run("library.keep", {{"token", token_}, {"id", "v1"}}).error, protocol::ErrorCode::kWindowGone);
  EXPECT_TRUE(files_kept().empty());
}

}  // namespace
}  // namespace velmora::bridge
