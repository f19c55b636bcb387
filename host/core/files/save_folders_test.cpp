#include "files/save_folders.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace velmora::files {
namespace {

namespace fs = std::filesystem;

TEST(SaveKind, FromTheProposedName) {
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"report.docx.vault", "vault"}, {"X.VAULT", "vault"}, {"relazione-recap.pdf", "pdf"}, {"scan.PdF", "pdf"},
      {"report.docx", "file"},        {"vault", "file"},    {".vault.txt", "file"},         {"", "file"},
      {"/home/u/a.vault", "vault"},
  };
  for (const auto& c : cases) EXPECT_EQ(save_kind(c.name), c.kind) << c.name;
}

class SaveFoldersTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-save-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = (dir_ / "settings.json").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void put(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
  std::string text() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
  std::string file_;
};

TEST_F(SaveFoldersTest, NothingRecordedWithoutAFile) {
  const SaveFolders folders(file_);
  EXPECT_FALSE(folders.last("vault"));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SaveFoldersTest, EachKindKeepsItsOwnFolderAcrossInstances) {
  ASSERT_TRUE(SaveFolders(file_).remember("vault", "/home/u/Vaults/a.vault"));
  ASSERT_TRUE(SaveFolders(file_).remember("file", "/home/u/Out/a.docx"));
  ASSERT_TRUE(SaveFolders(file_).remember("vault", "/home/u/Other vaults/b.vault"));
  const SaveFolders later(file_);
  EXPECT_EQ(later.last("vault"), "/home/u/Other vaults");
  EXPECT_EQ(later.last("file"), "/home/u/Out");
  EXPECT_FALSE(later.last("pdf"));
}

TEST_F(SaveFoldersTest, OtherSettingsAreKept) {
  put(R"({"theme": "dark", "saveFolders": {"pdf": "/home/u/Recaps"}})");
  ASSERT_TRUE(SaveFolders(file_).remember("vault", "/srv/v.vault"));
  const auto settings = nlohmann::json::parse(text());
  EXPECT_EQ(settings["theme"], "dark");
  EXPECT_EQ(settings["saveFolders"]["pdf"], "/home/u/Recaps");
  EXPECT_EQ(settings["saveFolders"]["vault"], "/srv");
}

TEST_F(SaveFoldersTest, TheInterfaceLanguageIsKeptBesideTheFolders) {
  EXPECT_EQ(remembered_interface_language(file_), "");
  ASSERT_TRUE(SaveFolders(file_).remember("pdf", "/home/u/Recaps/a.pdf"));
  ASSERT_TRUE(remember_interface_language(file_, "en"));
  EXPECT_EQ(remembered_interface_language(file_), "en");
  EXPECT_EQ(SaveFolders(file_).last("pdf"), "/home/u/Recaps");
  ASSERT_TRUE(remember_interface_language(file_, "it"));
  EXPECT_EQ(remembered_interface_language(file_), "it");
  // Only the two languages of the interface are kept or read.
  EXPECT_FALSE(remember_interface_language(file_, "de"));
  EXPECT_EQ(remembered_interface_language(file_), "it");
  put(R"({"interfaceLanguage": "fr"})");
  EXPECT_EQ(remembered_interface_language(file_), "");
}

TEST_F(SaveFoldersTest, UnusableContentReadsAsNothingRecorded) {
  for (const char* content : {"", "{not json", "[1,2]", R"({"saveFolders": 3})", R"({"saveFolders": {"vault": 7}})",
                              R"({"saveFolders": {"vault": "relative/folder"}})"}) {
    put(content);
    EXPECT_FALSE(SaveFolders(file_).last("vault")) << content;
  }
  // A damaged file is replaced by a good one on the next save.
  put("{not json");
  ASSERT_TRUE(SaveFolders(file_).remember("vault", "/a/b.vault"));
  EXPECT_EQ(SaveFolders(file_).last("vault"), "/a");
}

TEST_F(SaveFoldersTest, RefusesWhatItCannotRecord) {
  const SaveFolders folders(file_);
  EXPECT_FALSE(folders.remember("vault", "relative.vault"));
  EXPECT_FALSE(folders.remember("vault", "/a/\xff\xfe/b.vault"));
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(SaveFolders((dir_ / "missing" / "settings.json").string()).remember("vault", "/a/b.vault"));
}

// A disk that fills up during the write: the settings file keeps its content.
TEST_F(SaveFoldersTest, AFailedWriteLeavesTheFileAsItWas) {
  const std::string before = R"({"saveFolders": {"vault": "/kept"}})";
  put(before);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};  // bytes: less than the new content
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = SaveFolders(file_).remember("vault", "/a/much/longer/folder/than/before/x.vault").ok();
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
  EXPECT_EQ(text(), before);
  EXPECT_EQ(SaveFolders(file_).last("vault"), "/kept");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1U) << "no temporary file is left behind";
}

}  // namespace
}  // namespace velmora::files
