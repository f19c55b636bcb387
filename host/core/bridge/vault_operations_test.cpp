#include "bridge/vault_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/test_doubles.h"
#include "bridge/vault_call_args.h"
#include "vault/test_folder.h"

namespace velmora::bridge {
namespace {

using nlohmann::json;
using testing::FakeWindow;
using vault::testing_support::TestFolder;
using namespace std::chrono_literals;

constexpr std::size_t kPiece = std::size_t{3} * 1024;

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

class VaultOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VaultServices services;
    services.worker = worker_.worker();
    // The tests run jobs on their own thread, so news for the main loop can run at once.
    services.post = [](const std::function<void()>& task) { task(); };
    services.now = [this] { return clock_ += tick_; };
    services.piece_bytes = kPiece;
    services.staging_folder = staging_;
    services.library_folder = folder_.file("profile/library");
    add_vault_operations(router_, services);
    folder_.write("photo.bin", pattern_bytes(100 * kPiece + 17));
    token_ = window_->named_->add(folder_.file("photo.bin"), files::NamedBy::kChooser).value();
  }

  // Starts a call; the reply comes once the worker has run (see finish()).
  void start(const std::string& command, json args, const std::shared_ptr<FakeWindow>& window = nullptr) {
    Invocation call;
    call.command = command;
    call.args = std::move(args);
    call.window = window ? window : window_;
    router_.run(std::move(call), [this](Reply r) { replies_.push_back(std::move(r)); });
  }
  Reply finish() {
    while (worker_.run_one()) {
    }
    EXPECT_FALSE(replies_.empty());
    Reply last = replies_.empty() ? Reply{} : replies_.back();
    replies_.clear();
    return last;
  }
  Reply call(const std::string& command, json args, const std::shared_ptr<FakeWindow>& window = nullptr) {
    start(command, std::move(args), window);
    return finish();
  }

  // A path the window's save dialog gave it.
  std::string chosen(const std::string& name) {
    window_->writable_->add(folder_.file(name));
    return folder_.file(name);
  }
  json seal_args(const std::string& target) {
    return {{"job", "s1"},      {"token", token_},         {"target", target},          {"password", "correct horse"},
            {"keyLength", 256}, {"fileName", "photo.bin"}, {"mimeType", "image/x-test"}};
  }
  json open_args(const std::string& token, const std::string& target, const std::string& password) {
    return {{"job", "o1"}, {"token", token}, {"target", target}, {"password", password}, {"now", 1.7e12}};
  }

  TestFolder folder_;
  CommandRouter router_;
  testing::ManualWorker worker_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::string token_;
  std::vector<Reply> replies_;
  std::chrono::steady_clock::time_point clock_;
  std::chrono::steady_clock::duration tick_ = 30ms;
  std::string staging_;  // where opens decrypt first; empty: beside the target
};

// Opens staged in a private folder, as the app runs them.
class StagedOpenTest : public VaultOperationsTest {
 protected:
  void SetUp() override {
    staging_ = profile_.file("staging");
    VaultOperationsTest::SetUp();
  }
  TestFolder profile_;
};

// The open is counted before the page asks where the file goes; a place that
// fails keeps the content for another commit, and nothing is left once the
// page is done with it.
TEST_F(StagedOpenTest, AnOpenWithoutTargetIsPlacedAtCommitAndAFailedPlaceCanBeRetried) {
  const Reply sealed = call("vault.seal", [&] {
    auto args = seal_args(chosen("photo.bin.vault"));
    args["keep"] = true;
    return args;
  }());
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  auto args = open_args(json::parse(sealed.body)["token"], "", "correct horse");
  args.erase("target");
  const Reply opened = call("vault.open", args);
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"photo.bin", "photo.bin.vault"}));
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}}).error, protocol::ErrorCode::kBadRequest) << "no target yet";

  // A folder removed after the dialog gave it.
  std::filesystem::create_directory(folder_.file("gone"));
  window_->writable_->add(folder_.file("gone/photo.bin"));
  std::filesystem::remove(folder_.file("gone"));
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}, {"target", folder_.file("gone/photo.bin")}}).body, "io");
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}, {"target", folder_.file("elsewhere.bin")}}).status, 403);
  const Reply committed = call("vault.commit", {{"job", "o1"}, {"target", chosen("again.bin")}});
  ASSERT_EQ(committed.status, 200) << committed.body;
  EXPECT_EQ(folder_.read("again.bin"), folder_.read("photo.bin"));
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}, {"target", chosen("third.bin")}}).body, "unknown-job");
  EXPECT_TRUE(profile_.names().size() == 1 && std::filesystem::is_empty(staging_)) << "the staged file is gone";

  // Held and never committed: the page going drops it.
  ASSERT_EQ(call("vault.open", args).status, 200);
  window_->end_page();
  while (worker_.run_one()) {
  }
  EXPECT_TRUE(std::filesystem::is_empty(staging_));
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"again.bin", "photo.bin", "photo.bin.vault"}));
}

TEST_F(VaultOperationsTest, SealsANamedFileIntoAChosenPathAndOpensItBackToTheSameBytes) {
  const Reply sealed = call("vault.seal", [&] {
    auto args = seal_args(chosen("photo.bin.vault"));
    args["keep"] = true;
    return args;
  }());
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  const json answer = json::parse(sealed.body);
  EXPECT_EQ(answer["size"], std::filesystem::file_size(folder_.file("photo.bin.vault")));
  EXPECT_EQ(answer["members"]["fileName"], "photo.bin");
  EXPECT_EQ(answer["members"]["mimeType"], "image/x-test");
  EXPECT_EQ(answer["members"]["size"], 100 * kPiece + 17);
  EXPECT_FALSE(answer["members"].contains("ciphertext"));
  // Kept: the vault is a named file of the window, for the page to read back.
  ASSERT_TRUE(answer.contains("token"));
  EXPECT_EQ(window_->named_->lookup(answer["token"].get<std::string>()), folder_.file("photo.bin.vault"));

  const Reply members = call("vault.members", {{"token", answer["token"]}});
  ASSERT_EQ(members.status, 200) << members.body;
  EXPECT_EQ(json::parse(members.body)["members"], answer["members"]);

  const Reply opened = call("vault.open", open_args(answer["token"], chosen("photo copy.bin"), "correct horse"));
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_EQ(json::parse(opened.body)["size"], 100 * kPiece + 17);
  EXPECT_FALSE(json::parse(opened.body).contains("token"));
  const Reply committed = call("vault.commit", {{"job", "o1"}});
  ASSERT_EQ(committed.status, 200) << committed.body;
  EXPECT_EQ(json::parse(committed.body), json::object());
  EXPECT_EQ(folder_.read("photo copy.bin"), folder_.read("photo.bin"));
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"photo copy.bin", "photo.bin", "photo.bin.vault"}));
}

TEST_F(VaultOperationsTest, AKeptOpenNamesTheRecoveredFileForThePageToPreview) {
  const Reply sealed = call("vault.seal", [&] {
    auto args = seal_args(chosen("kept.vault"));
    args["keep"] = true;
    return args;
  }());
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  auto args = open_args(json::parse(sealed.body)["token"], chosen("kept.bin"), "correct horse");
  args["keep"] = true;
  const Reply opened = call("vault.open", args);
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_FALSE(json::parse(opened.body).contains("token"));
  const Reply committed = call("vault.commit", {{"job", "o1"}});
  ASSERT_EQ(committed.status, 200) << committed.body;
  const json answer = json::parse(committed.body);
  ASSERT_TRUE(answer.contains("token"));
  EXPECT_EQ(window_->named_->lookup(answer["token"].get<std::string>()), folder_.file("kept.bin"));

  // A failed open names nothing.
  const auto before = window_->named_->size();
  args["password"] = "wrong";
  args["target"] = chosen("never.bin");
  EXPECT_EQ(call("vault.open", args).status, 422);
  EXPECT_EQ(window_->named_->size(), before);
}

TEST_F(VaultOperationsTest, AVerifiedOpenWaitsForItsPageToCommitOrDiscardAndGoesWithThePage) {
  ASSERT_EQ(call("vault.seal", seal_args(chosen("v.vault"))).status, 200);
  const std::string vault_token = window_->named_->add(folder_.file("v.vault"), files::NamedBy::kDrop).value();
  const std::string output = chosen("out.bin");
  const std::vector<std::string> before{"photo.bin", "v.vault"};
  const auto verify = [&](const std::shared_ptr<FakeWindow>& window = nullptr) {
    const Reply opened = call("vault.open", open_args(vault_token, output, "correct horse"), window);
    ASSERT_EQ(opened.status, 200) << opened.body;
    EXPECT_EQ(folder_.names(), before) << "nothing is named before the commit";
    EXPECT_EQ(folder_.open_files(), 1) << "the verified file is held";
  };

  // Discarded by the page: nothing appears, the id is free again, a second discard finds nothing.
  verify();
  start("vault.open", open_args(vault_token, output, "correct horse"));
  EXPECT_EQ(replies_.at(0).body, "job-running") << "the id is taken while its file waits";
  replies_.clear();
  EXPECT_EQ(call("vault.discard", {{"job", "o1"}}).status, 200);
  EXPECT_EQ(call("vault.discard", {{"job", "o1"}}).body, "unknown-job");
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}}).body, "unknown-job");
  EXPECT_EQ(folder_.names(), before);
  EXPECT_EQ(folder_.open_files(), 0);

  // Only the window that opened it can commit it.
  verify();
  auto other = std::make_shared<FakeWindow>();
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}}, other).body, "unknown-job");
  EXPECT_EQ(call("vault.commit", {{"job", "o1"}}).status, 200);
  EXPECT_EQ(folder_.read("out.bin"), folder_.read("photo.bin"));
  std::filesystem::remove(folder_.file("out.bin"));

  // The page reloads, then the window closes, between the verify and the commit.
  for (const bool closing : {false, true}) {
    verify();
    window_->end_page(closing);
    while (worker_.run_one()) {
    }
    EXPECT_EQ(folder_.names(), before) << (closing ? "closed" : "reloaded");
    EXPECT_EQ(folder_.open_files(), 0) << (closing ? "closed" : "reloaded");
    if (!closing) {
      EXPECT_EQ(call("vault.commit", {{"job", "o1"}}).body, "unknown-job");
    }
  }
}

TEST_F(VaultOperationsTest, AnOpenWhoseWindowClosedBeforeItsEndKeepsNothing) {
  ASSERT_EQ(call("vault.seal", seal_args(chosen("v.vault"))).status, 200);
  const std::string vault_token = window_->named_->add(folder_.file("v.vault"), files::NamedBy::kDrop).value();
  start("vault.open", open_args(vault_token, chosen("out.bin"), "correct horse"));
  window_->end_page();
  (void)finish();
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"photo.bin", "v.vault"}));
  EXPECT_EQ(folder_.open_files(), 0);
}

TEST_F(VaultOperationsTest, SealAndMembersAnswerTheMembersInOrderAndWhereTheCiphertextTextLies) {
  using nlohmann::ordered_json;
  const Reply sealed = call("vault.seal", seal_args(chosen("placed.vault")));
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  const std::string text = folder_.read("placed.vault");
  ordered_json document = ordered_json::parse(text);
  const std::string base64 = document["ciphertext"];
  document.erase("ciphertext");
  const auto answer = ordered_json::parse(sealed.body);
  EXPECT_EQ(answer["members"].dump(), document.dump());  // the file's order, not sorted
  const auto& range = answer["ciphertext"];
  EXPECT_EQ(text.substr(range["offset"].get<std::size_t>(), range["length"].get<std::size_t>()), base64);
  EXPECT_EQ(range["at"], document.size());

  // vault.members reads any document so: the range of the Base64 between its
  // quotes and how many members precede it; none when the text is escaped.
  const struct {
    const char* what;
    std::string text;
    ordered_json ciphertext;
  } cases[] = {
      {"as sealed", text, range},
      {"in the middle", R"({"id":"v","ciphertext":"QUJD","fileName":"f"})", {{"offset", 24}, {"length", 4}, {"at", 1}}},
      {"first, with spaces", R"({ "ciphertext" : "QUJD" , "id":"v"})", {{"offset", 18}, {"length", 4}, {"at", 0}}},
      {"escaped", R"({"id":"v","ciphertext":"QU\u004AD"})", nullptr},
      {"not a string", R"({"id":"v","ciphertext":5})", nullptr},
      {"absent", R"({"id":"v"})", nullptr},
  };
  for (const auto& c : cases) {
    folder_.write("read.vault", c.text);
    const auto token = window_->named_->add(folder_.file("read.vault"), files::NamedBy::kChooser).value();
    const Reply members = call("vault.members", {{"token", token}});
    ASSERT_EQ(members.status, 200) << c.what << ": " << members.body;
    const auto read = ordered_json::parse(members.body);
    auto expected = ordered_json::parse(c.text);
    expected.erase("ciphertext");
    EXPECT_EQ(read["members"].dump(), expected.dump()) << c.what;
    EXPECT_EQ(read.contains("ciphertext") ? read["ciphertext"] : ordered_json(nullptr), c.ciphertext) << c.what;
  }
}

// The library's copy is written with the .vault, byte for byte and private,
// only for a ciphertext beyond the size the page names.
TEST_F(VaultOperationsTest, ASealWritesTheLibrarysCopyOnlyBeyondTheSizeThePageNames) {
  auto args = seal_args(chosen("kept.vault"));
  args["libraryAbove"] = 16;
  const Reply sealed = call("vault.seal", args);
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  const auto answer = json::parse(sealed.body);
  const std::string id = answer["members"]["id"];
  EXPECT_EQ(answer["library"], json({{"id", id}, {"kept", true}}));
  const std::string copy = folder_.file("profile/library/" + id + ".vault");
  EXPECT_EQ(folder_.read("profile/library/" + id + ".vault"), folder_.read("kept.vault"));
  struct stat facts {};
  ASSERT_EQ(::stat(copy.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600U);

  // Within the size, or not asked for: no copy, nothing said of one.
  for (const json& above : {json(std::uint64_t{1} << 40), json(nullptr)}) {
    auto small = seal_args(chosen("small.vault"));
    if (!above.is_null()) small["libraryAbove"] = above;
    const Reply plain = call("vault.seal", small);
    ASSERT_EQ(plain.status, 200) << plain.body;
    EXPECT_FALSE(json::parse(plain.body).contains("library")) << above;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.file("profile/library")),
                          std::filesystem::directory_iterator()),
            1);
  auto wrong = seal_args(chosen("wrong.vault"));
  wrong["libraryAbove"] = -1;
  EXPECT_EQ(call("vault.seal", wrong).error, protocol::ErrorCode::kBadRequest);
}

// A library that cannot be written leaves the seal whole and says so.
TEST_F(VaultOperationsTest, ASealWhoseLibraryCannotBeWrittenStandsAndSaysSo) {
  folder_.write("profile", "a file where the profile's folder would be");
  auto args = seal_args(chosen("kept.vault"));
  args["libraryAbove"] = 16;
  const Reply sealed = call("vault.seal", args);
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  const auto answer = json::parse(sealed.body);
  EXPECT_EQ(answer["library"], json({{"id", answer["members"]["id"]}, {"refused", "io"}}));
  EXPECT_FALSE(folder_.read("kept.vault").empty());
}

TEST_F(VaultOperationsTest, WithoutKeepTheVaultGetsNoToken) {
  const Reply sealed = call("vault.seal", seal_args(chosen("plain.vault")));
  ASSERT_EQ(sealed.status, 200) << sealed.body;
  EXPECT_FALSE(json::parse(sealed.body).contains("token"));
  EXPECT_EQ(window_->named_->size(), 1U);
}

TEST_F(VaultOperationsTest, RefusesCallsItCannotRunBeforeAnyJobStarts) {
  auto other = std::make_shared<FakeWindow>();
  const std::string other_token = other->named_->add(folder_.file("photo.bin"), files::NamedBy::kDrop).value();
  const std::string target = chosen("out.vault");
  const auto with = [&](const char* name, json value) {
    auto args = seal_args(target);
    if (value.is_discarded()) {
      args.erase(name);
    } else {
      args[name] = std::move(value);
    }
    return args;
  };
  const struct {
    const char* what;
    json args;
    int status;
    const char* code;
  } cases[] = {
      {"a token of another window", with("token", other_token), 404, "unknown-file"},
      {"a made-up token", with("token", std::string(32, 'a')), 404, "unknown-file"},
      {"a target the save dialog did not give", with("target", folder_.file("elsewhere.vault")), 403, "forbidden-path"},
      {"the source itself as target", with("target", folder_.file("photo.bin")), 403, "forbidden-path"},
      {"a relative target", with("target", "out.vault"), 403, "forbidden-path"},
      {"key length 512", with("keyLength", 512), 400, "bad-request"},
      {"key length 255.5", with("keyLength", 255.5), 400, "bad-request"},
      {"key length as text", with("keyLength", "256"), 400, "bad-request"},
      {"no job id", with("job", json::value_t::discarded), 400, "bad-request"},
      {"an empty job id", with("job", ""), 400, "bad-request"},
      {"no password", with("password", json::value_t::discarded), 400, "bad-request"},
      {"a negative open limit", with("maxOpens", -1), 400, "bad-request"},
      {"keep as text", with("keep", "yes"), 400, "bad-request"},
      {"an expiry that is a number", with("expiresAt", 5), 400, "bad-request"},
      {"an expiry the format does not write", with("expiresAt", "yesterday"), 400, "bad-request"},
      {"a media type with a line break", with("mimeType", "text/plain\r\n"), 400, "bad-request"},
      {"a name of 1 MiB", with("fileName", std::string(1 << 20, 'n')), 400, "bad-request"},
  };
  for (const auto& c : cases) {
    start("vault.seal", c.args);
    ASSERT_EQ(replies_.size(), 1U) << c.what << ": answered only after a job";
    EXPECT_EQ(replies_[0].status, c.status) << c.what;
    ASSERT_TRUE(replies_[0].error) << c.what;
    EXPECT_EQ(protocol::error_name(*replies_[0].error), c.code) << c.what;
    replies_.clear();
    EXPECT_FALSE(worker_.run_one()) << c.what << ": a job was started";
  }
  start("vault.open", open_args(token_, folder_.file("unchosen.bin"), "x"));
  EXPECT_EQ(replies_.at(0).body, "forbidden-path");
  replies_.clear();
  start("vault.open", [&] {
    auto args = open_args(token_, target, "x");
    args.erase("now");
    return args;
  }());
  EXPECT_EQ(replies_.at(0).body, "bad-request");
  replies_.clear();
  start("vault.members", {{"token", other_token}});
  EXPECT_EQ(replies_.at(0).body, "unknown-file");
  replies_.clear();
  EXPECT_FALSE(worker_.run_one());
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"photo.bin"});
}

TEST_F(VaultOperationsTest, ACancelledJobFailsWithItsCodeAndLeavesNoFile) {
  start("vault.seal", seal_args(chosen("cancelled.vault")));
  // Another job under the same id is refused while the first runs.
  start("vault.seal", seal_args(chosen("second.vault")));
  ASSERT_EQ(replies_.size(), 1U);
  EXPECT_EQ(replies_[0].body, "job-running");
  replies_.clear();
  // Only the job's own window can stop it.
  auto other = std::make_shared<FakeWindow>();
  start("vault.cancel", {{"job", "s1"}}, other);
  EXPECT_EQ(replies_.at(0).body, "unknown-job");
  replies_.clear();
  start("vault.cancel", {{"job", "s1"}});
  ASSERT_EQ(replies_.at(0).status, 200);
  replies_.clear();

  const Reply sealed = finish();
  EXPECT_EQ(sealed.status, 422);
  EXPECT_EQ(sealed.body, "cancelled");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"photo.bin"});
  // The id is free again once the job has ended.
  EXPECT_EQ(call("vault.seal", seal_args(chosen("again.vault"))).status, 200);
  EXPECT_EQ(call("vault.cancel", {{"job", "s1"}}).body, "unknown-job");
}

TEST_F(VaultOperationsTest, AJobWhoseWindowClosesIsCancelledAndSendsNothing) {
  start("vault.seal", seal_args(chosen("orphan.vault")));
  window_->alive_ = false;
  const Reply sealed = finish();
  EXPECT_EQ(sealed.body, "cancelled");
  EXPECT_TRUE(window_->events_.empty());
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"photo.bin"});
}

TEST_F(VaultOperationsTest, WrongPasswordsAndAlteredVaultsAnswerTheirCodesAndLeaveNoOutput) {
  ASSERT_EQ(call("vault.seal", seal_args(chosen("v.vault"))).status, 200);
  const std::string vault_text = folder_.read("v.vault");
  const auto named = [&](const std::string& name, const std::string& bytes) {
    folder_.write(name, bytes);
    return window_->named_->add(folder_.file(name), files::NamedBy::kDrop).value();
  };
  std::string flipped = vault_text;
  // The ciphertext is the last member and ends with the tag: a Base64 digit
  // of its group before last (clear of any padding bits) carries tag bits.
  const auto in_tag = flipped.rfind('"') - 6;
  flipped[in_tag] = flipped[in_tag] == 'A' ? 'B' : 'A';
  const std::string output = chosen("out.bin");
  const struct {
    const char* what;
    std::string token;
    std::string password;
    const char* code;
  } cases[] = {
      {"wrong password", named("a.vault", vault_text), "wrong", "wrong-password"},
      {"flipped tag byte", named("b.vault", flipped), "correct horse", "wrong-password"},
      {"truncated", named("c.vault", vault_text.substr(0, vault_text.size() / 2)), "correct horse", "truncated"},
      {"not a vault", named("d.vault", "{\"format\":\"other\"}"), "correct horse", "not-a-vault"},
      {"not JSON", token_, "correct horse", "not-json"},
  };
  const auto before = folder_.names();
  for (const auto& c : cases) {
    const Reply opened = call("vault.open", open_args(c.token, output, c.password));
    EXPECT_EQ(opened.status, 422) << c.what;
    EXPECT_EQ(opened.body, c.code) << c.what;
    EXPECT_EQ(folder_.names(), before) << c.what;
  }
}

TEST_F(VaultOperationsTest, AJobClearsWhatKilledWritersLeftInItsFolder) {
  folder_.write(".earlier.vault.0123456789abcdef.tmp", "left by a killed writer");
  folder_.write(".earlier.vault.tmp", "not of that form");
  ASSERT_EQ(call("vault.seal", seal_args(chosen("v.vault"))).status, 200);
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{".earlier.vault.tmp", "photo.bin", "v.vault"}));
}

TEST_F(VaultOperationsTest, ProgressReachesThePageThinnedToOneReportPerIntervalPlusTheLast) {
  const std::size_t size = 100 * kPiece + 17;
  const struct {
    const char* what;
    std::chrono::steady_clock::duration tick;
    std::size_t least;
    std::size_t most;
  } cases[] = {
      // ~105 reports, one every 30 ms: one per 100 ms goes, about every fourth.
      {"a report every 30 ms", 30ms, 20, 40},
      // A clock that does not move: the first report, then only the last.
      {"a stopped clock", 0ms, 2, 2},
      // Reports far apart all go.
      {"a report every 200 ms", 200ms, 100, 110},
  };
  for (const auto& c : cases) {
    tick_ = c.tick;
    window_->events_.clear();
    const Reply sealed = call("vault.seal", seal_args(chosen("progress.vault")));
    ASSERT_EQ(sealed.status, 200) << c.what;
    const auto& events = window_->events_;
    EXPECT_GE(events.size(), c.least) << c.what;
    EXPECT_LE(events.size(), c.most) << c.what;
    std::uint64_t done = 0;
    for (const auto& [name, detail] : events) {
      EXPECT_EQ(name, kVaultJobEvent);
      EXPECT_EQ(detail["job"], "s1");
      if (detail["stage"] != "writing") continue;
      EXPECT_EQ(detail["total"], size);
      EXPECT_GE(detail["done"].get<std::uint64_t>(), done) << c.what;
      done = detail["done"];
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().second, (json{{"job", "s1"}, {"stage", "writing"}, {"done", size}, {"total", size}}))
        << c.what;
  }
}

TEST(VaultCallArgs, ReadsTheSealAndOpenMembersIntoRequests) {
  const auto seal = read_seal_call({{"job", "j"},
                                    {"token", "t"},
                                    {"target", "/x/y.vault"},
                                    {"password", ""},
                                    {"keyLength", 192.0},
                                    {"fileName", "é.txt"},
                                    {"mimeType", nullptr},
                                    {"expiresAt", "2030-01-01T00:00:00.000Z"},
                                    {"maxOpens", 3},
                                    {"keep", true}});
  ASSERT_TRUE(seal) << seal.error();
  EXPECT_EQ(seal.value().request.key_length, 192);
  EXPECT_EQ(seal.value().request.password, "");
  EXPECT_EQ(seal.value().request.mime_type, "");
  EXPECT_EQ(seal.value().request.expires_at, "2030-01-01T00:00:00.000Z");
  EXPECT_EQ(seal.value().request.max_opens, 3U);
  EXPECT_TRUE(seal.value().keep);

  const auto open = read_open_call({{"job", "j"},
                                    {"token", "t"},
                                    {"target", "/x/y"},
                                    {"password", "p"},
                                    {"now", 1700000000123.9},
                                    {"governingRecord", {{"maxOpens", 1}, {"openCount", 1}}},
                                    {"keep", true}});
  ASSERT_TRUE(open) << open.error();
  EXPECT_TRUE(open.value().keep);
  EXPECT_EQ(read_open_call({{"job", "j"}, {"token", "t"}, {"target", "/x"}, {"password", "p"}, {"now", 1}, {"keep", 1}})
                .error(),
            "keep");
  EXPECT_EQ(open.value().request.now_ms, 1700000000123);
  ASSERT_TRUE(open.value().request.governing_record);
  EXPECT_EQ((*open.value().request.governing_record)["openCount"], 1);
  EXPECT_EQ(
      read_open_call(
          {{"job", "j"}, {"token", "t"}, {"target", "/x"}, {"password", "p"}, {"now", 1}, {"governingRecord", "no"}})
          .error(),
      "governingRecord");

  // The password's other forms: at most two texts.
  const auto forms = read_open_call(
      {{"job", "j"}, {"token", "t"}, {"target", "/x"}, {"password", "p"}, {"now", 1}, {"passwordForms", {"a", "b"}}});
  ASSERT_TRUE(forms) << forms.error();
  EXPECT_EQ(forms.value().request.password_forms, (std::vector<std::string>{"a", "b"}));
  for (const json& bad : {json("a"), json({"a", 1}), json({"a", "b", "c"})}) {
    EXPECT_EQ(
        read_open_call(
            {{"job", "j"}, {"token", "t"}, {"target", "/x"}, {"password", "p"}, {"now", 1}, {"passwordForms", bad}})
            .error(),
        "passwordForms")
        << bad.dump();
  }
}

// What the opener would refuse or misread never reaches a seal job.
TEST(VaultCallArgs, RefusesSealMembersTheOpenerWouldNotTake) {
  const json base = {{"job", "j"},      {"token", "t"},    {"target", "/x/y.vault"},
                     {"password", "p"}, {"fileName", "a"}, {"mimeType", "text/plain"}};
  const auto with = [&](const char* name, json value) {
    json args = base;
    args[name] = std::move(value);
    return args;
  };
  EXPECT_TRUE(read_seal_call(with("fileName", std::string(4096, 'n'))).ok());
  EXPECT_TRUE(read_seal_call(with("expiresAt", "2030-02-28T23:59:59.999Z")).ok());
  const std::pair<json, const char*> refused[] = {
      {with("fileName", std::string(4097, 'n')), "longer than 4096 bytes"},
      {with("fileName", std::string(1 << 20, 'n')), "longer than 4096 bytes"},
      {with("mimeType", "text/plain\r\nX-Injected: 1"), "printable ASCII"},
      {with("mimeType", "t\u00e8xt/plain"), "printable ASCII"},
      {with("mimeType", std::string(256, 'a')), "longer than 255"},
      {with("expiresAt", "yesterday"), "YYYY-MM-DDTHH:mm:ss.sssZ"},
      {with("expiresAt", "2030-01-01T00:00"), "YYYY-MM-DDTHH:mm:ss.sssZ"},
      {with("expiresAt", "2030-02-30T00:00:00.000Z"), "YYYY-MM-DDTHH:mm:ss.sssZ"},
      {with("expiresAt", "2030-01-01T00:00:00.000+01:00"), "YYYY-MM-DDTHH:mm:ss.sssZ"},
  };
  for (const auto& [args, reason] : refused) {
    const auto read = read_seal_call(args);
    ASSERT_FALSE(read.ok()) << args.dump().substr(0, 120);
    EXPECT_NE(read.error().find(reason), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace velmora::bridge
