#include "files/user_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::files {
namespace {

namespace fs = std::filesystem;

class UserFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-named-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "notes.txt", std::ios::binary) << "hello\n";
    std::ofstream(dir_ / "Kept.VAULT", std::ios::binary) << "{}";
    std::ofstream(dir_ / "locked.bin", std::ios::binary) << "x";
    ::chmod((dir_ / "locked.bin").c_str(), 0);
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "notes.txt", dir_ / "link-to-notes");
    ::mkfifo((dir_ / "pipe").c_str(), 0600);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(UserFileTest, AcceptsRegularReadableFilesWithNameSizeAndType) {
  const auto file = check_user_file((dir_ / "folder" / ".." / "notes.txt").string());
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file.value().path, (dir_ / "notes.txt").string());
  EXPECT_EQ(file.value().name, "notes.txt");
  EXPECT_EQ(file.value().size, 6U);
  EXPECT_EQ(file.value().type, "text/plain");
  EXPECT_EQ(check_user_file((dir_ / "Kept.VAULT").string()).value().type, "");
  EXPECT_EQ(check_user_file((dir_ / "link-to-notes").string()).value().size, 6U);
  EXPECT_EQ(read_user_file((dir_ / "notes.txt").string()).value(), "hello\n");
}

TEST_F(UserFileTest, GivesTheModificationTimeInWholeMillisecondsAsABrowserFileDoes) {
  // 2021-03-04 05:06:07.891999 UTC: the microseconds are cut, not rounded.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1614834367, 891999000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "notes.txt").c_str(), times, 0), 0);
  EXPECT_EQ(check_user_file((dir_ / "notes.txt").string()).value().last_modified_ms, 1614834367891);
}

TEST_F(UserFileTest, RefusesWhatIsNotARegularReadableFile) {
  const bool root = ::geteuid() == 0;  // root reads a file whatever its mode
  const struct {
    const char* name;
    const char* code;
  } cases[] = {{"absent.txt", "missing"}, {"folder", "folder"}, {"pipe", "not-a-file"}, {"locked.bin", "unreadable"}};
  for (const auto& c : cases) {
    if (root && std::string(c.code) == "unreadable") continue;
    const auto file = check_user_file((dir_ / c.name).string());
    ASSERT_FALSE(file) << c.name;
    EXPECT_EQ(file.error(), c.code) << c.name;
  }
  EXPECT_EQ(read_user_file((dir_ / "absent.txt").string()).error(), "missing");
  EXPECT_EQ(read_user_file((dir_ / "folder").string()).error(), "unreadable");
}

}  // namespace
}  // namespace velmora::files
