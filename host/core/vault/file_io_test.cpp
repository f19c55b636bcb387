#include "vault/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vault/test_folder.h"

namespace velmora::vault {
namespace {

using testing_support::TestFolder;

std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 12));
  return bytes;
}

// Totals around the output's block and buffer sizes, given in pieces of
// several sizes, with bytes replaced near both ends before the commit.
TEST(AtomicOutputTest, WritesEveryByteAcrossBlocksAndBuffers) {
  TestFolder folder;
  constexpr std::size_t kB = kOutputBufferBytes;
  for (std::size_t total : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                            kB - 1, kB, kB + 1, 2 * kB + 4097, 3 * kB}) {
    for (std::size_t piece : {std::size_t{7}, std::size_t{1000003}, kB}) {
      if (piece == 7 && total > std::size_t{3} * 4097) continue;  // a few thousand tiny writes are enough
      std::string content = pattern(total);
      auto created = AtomicOutput::create(folder.file("out.bin"));
      ASSERT_TRUE(created.ok()) << created.error().detail;
      AtomicOutput& output = *created.value();
      for (std::size_t at = 0; at < total; at += piece) {
        ASSERT_TRUE(output.write(std::string_view(content).substr(at, piece)).ok());
      }
      if (total >= 10) {
        output.patch(2, "AB");
        output.patch(total - 5, "xyz");
        content.replace(2, 2, "AB");
        content.replace(total - 5, 3, "xyz");
      }
      EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "nothing shows before the commit";
      ASSERT_TRUE(output.commit().ok()) << total << " in pieces of " << piece;
      EXPECT_TRUE(folder.read("out.bin") == content) << total << " in pieces of " << piece;
      EXPECT_EQ(folder.names(), std::vector<std::string>{"out.bin"});
      std::filesystem::remove(folder.file("out.bin"));
    }
  }
}

TEST(AtomicOutputTest, AnOutputDroppedBeforeItsCommitLeavesTheTargetAsItWas) {
  TestFolder folder;
  folder.write("out.bin", "old");
  {
    auto created = AtomicOutput::create(folder.file("out.bin"));
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(created.value()->write(pattern(3 * kOutputBufferBytes + 5)).ok());
  }
  EXPECT_EQ(folder.read("out.bin"), "old");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.bin"});
}

// The descriptors of this process open on files in `folder`, named or not.
std::vector<std::string> open_files_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with(folder + "/")) found.push_back(entry.path().string());
  }
  return found;
}

// Killed writers' files of this name form are removed by the next write into
// the folder unless some process holds them locked: a running output does.
TEST(AtomicOutputTest, TheNewFileIsLockedAgainstTheCleanerOfKilledWritersLeftovers) {
  TestFolder folder;
  const std::string root = folder.file("");
  auto created = AtomicOutput::create(folder.file("out.bin"));
  ASSERT_TRUE(created.ok()) << created.error().detail;
  const auto open = open_files_in(root.substr(0, root.size() - 1));
  ASSERT_EQ(open.size(), 1U);
  const int other = ::open(open[0].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "a second holder got the lock";
  created.value().reset();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock outlived the output";
  ::close(other);
}

}  // namespace
}  // namespace velmora::vault
