// vault.members keeps its scan for the window's vault.open of the same vault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/test_doubles.h"
#include "bridge/vault_operations.h"
#include "vault/seal.h"
#include "vault/test_folder.h"

namespace velmora::bridge {
namespace {

using nlohmann::json;
using testing::FakeWindow;
using vault::testing_support::bytes_read_by_process;
using vault::testing_support::TestFolder;

constexpr const char* kPassword = "correct horse";

void set_modified_ns(const std::string& path, std::int64_t ns) {
  const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::int64_t modified_ns(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

class MembersThenOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VaultServices services;
    services.worker = worker_.worker();
    services.post = [](const std::function<void()>& task) { task(); };
    add_vault_operations(router_, services);

    std::string content(3 << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 97 + (i >> 10));
    folder_.write("photo.bin", content);
    vault::SealRequest request;
    request.source_path = folder_.file("photo.bin");
    request.target_path = folder_.file("photo.vault");
    request.password = kPassword;
    request.file_name = "photo.bin";
    request.max_opens = 3;
    ASSERT_TRUE(vault::seal_file(request).ok());
    text_ = folder_.read("photo.vault");
    token_ = window_->named_->add(folder_.file("photo.vault"), files::NamedBy::kChooser).value();
    window_->writable_->add(folder_.file("out.bin"));
  }

  Reply call(const std::string& command, json args) {
    Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.window = window_;
    std::vector<Reply> replies;
    router_.run(std::move(invocation), [&](Reply r) { replies.push_back(std::move(r)); });
    while (worker_.run_one()) {
    }
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Reply{} : replies.back();
  }

  // An open and its commit (or its failure), with the bytes this process read meanwhile.
  std::pair<Reply, std::uint64_t> open(const std::string& password = kPassword) {
    const std::uint64_t before = bytes_read_by_process();
    Reply opened = call("vault.open", {{"job", "o1"},
                                       {"token", token_},
                                       {"target", folder_.file("out.bin")},
                                       {"password", password},
                                       {"now", 1.7e12}});
    const std::uint64_t read = bytes_read_by_process() - before;
    if (opened.status == 200) {
      EXPECT_EQ(call("vault.commit", {{"job", "o1"}}).status, 200);
    }
    return {opened, read};
  }

  bool read_once(std::uint64_t read) const { return read < text_.size() * 11 / 10; }
  bool read_twice(std::uint64_t read) const { return read > text_.size() * 19 / 10; }

  TestFolder folder_;
  CommandRouter router_;
  testing::ManualWorker worker_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::string token_;
  std::string text_;
};

TEST_F(MembersThenOpenTest, AnOpenAfterTheMembersReadsTheVaultOnce) {
  const auto [alone, alone_read] = open();
  ASSERT_EQ(alone.status, 200) << alone.body;
  EXPECT_TRUE(read_twice(alone_read)) << alone_read << " of " << text_.size();

  const Reply members = call("vault.members", {{"token", token_}});
  ASSERT_EQ(members.status, 200) << members.body;
  const auto [opened, read] = open();
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_TRUE(read_once(read)) << read << " of " << text_.size();
  EXPECT_EQ(json::parse(opened.body)["members"], json::parse(members.body)["members"]);
  EXPECT_EQ(folder_.read("out.bin"), folder_.read("photo.bin"));

  // A mistyped password leaves nothing; the retry still reads once.
  std::filesystem::remove(folder_.file("out.bin"));
  const auto [mistyped, mistyped_read] = open("wrong");
  EXPECT_EQ(mistyped.body, "wrong-password");
  EXPECT_TRUE(read_once(mistyped_read)) << mistyped_read;
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"photo.bin", "photo.vault"}));
  EXPECT_EQ(folder_.open_files(), 0);
  const auto [retried, retried_read] = open();
  ASSERT_EQ(retried.status, 200) << retried.body;
  EXPECT_TRUE(read_once(retried_read)) << retried_read;

  // The page reloads: its scans go with it.
  window_->end_page(false);
  std::filesystem::remove(folder_.file("out.bin"));
  const auto [after_reload, after_reload_read] = open();
  ASSERT_EQ(after_reload.status, 200) << after_reload.body;
  EXPECT_TRUE(read_twice(after_reload_read)) << after_reload_read;
}

TEST_F(MembersThenOpenTest, AVaultChangedAfterItsMembersIsReadAgain) {
  // The same size, another open count, the modification time put back: only
  // the bytes tell the file changed, and its rules are the ones tested.
  ASSERT_EQ(call("vault.members", {{"token", token_}}).status, 200);
  const std::int64_t scanned_at = modified_ns(folder_.file("photo.vault"));
  std::string exhausted = text_;
  exhausted.replace(exhausted.find("\"openCount\":0"), 13, "\"openCount\":3");
  folder_.write("photo.vault", exhausted);
  set_modified_ns(folder_.file("photo.vault"), scanned_at);
  EXPECT_EQ(open().first.body, "exhausted");

  // Touched only: read again, and opened.
  folder_.write("photo.vault", text_);
  ASSERT_EQ(call("vault.members", {{"token", token_}}).status, 200);
  set_modified_ns(folder_.file("photo.vault"), modified_ns(folder_.file("photo.vault")) + 1000000000);
  const auto [touched, touched_read] = open();
  ASSERT_EQ(touched.status, 200) << touched.body;
  EXPECT_TRUE(read_twice(touched_read)) << touched_read;
  EXPECT_EQ(folder_.read("out.bin"), folder_.read("photo.bin"));
}

}  // namespace
}  // namespace velmora::bridge
