#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk/atomic_file.h"
#include "disk/journal.h"

namespace velmora::disk {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  explicit Folder(const char* base = "/tmp") {
    std::string pattern = std::string(base) + "/velmora-disk-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> names(const std::string& sub = "") const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path_ / sub, ec)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path path_;
};

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override { set_journal_folder(profile_.file("temporaries")); }
  void TearDown() override { set_journal_folder(""); }
  std::vector<std::string> journal() const { return profile_.names("temporaries"); }
  Folder profile_;
  Folder out_;
};

std::string content(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 11));
  return bytes;
}

TEST_F(DiskTest, AnEntryIsOnDiskWhileItsTemporaryMayExistAndGoesAfter) {
  const std::string temporary = out_.file(".a.txt.0123456789abcdef.tmp");
  {
    auto entry = JournalEntry::record(temporary);
    ASSERT_TRUE(entry.ok()) << entry.error().detail;
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].ends_with(".entry"));
    EXPECT_EQ(profile_.read("temporaries/" + entries[0]), temporary + "\n");
    // Held by its writer: a cleaner leaves it alone.
    EXPECT_EQ(clear_journal(), 0u);
    EXPECT_EQ(journal().size(), 1u);
  }
  EXPECT_TRUE(journal().empty());
}

// A child records a temporary, creates it and is killed, as a killed job would be.
void killed_writer(const std::string& temporary) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto entry = JournalEntry::record(temporary);
    if (!entry.ok()) ::_exit(1);
    std::ofstream(temporary) << "plaintext";
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(DiskTest, TheNextCleaningRemovesWhatAKilledWriterLeftAndNothingElse) {
  const std::string left = out_.file(".report.pdf.00112233445566ff.tmp");
  killed_writer(left);
  ASSERT_TRUE(fs::exists(left));
  ASSERT_EQ(journal().size(), 1u);

  // A running writer's temporary, and an entry that names a file not of our form.
  const std::string running = out_.file(".b.bin.aaaaaaaaaaaaaaaa.tmp");
  auto held = JournalEntry::record(running);
  ASSERT_TRUE(held.ok());
  std::ofstream(running) << "in use";
  std::ofstream(out_.file("report.pdf")) << "the user's";
  std::ofstream(profile_.file("temporaries/ffffffffffffffff.entry")) << out_.file("report.pdf") << "\n";

  EXPECT_EQ(clear_journal(), 1u);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_EQ(out_.read("report.pdf"), "the user's");
  EXPECT_EQ(journal().size(), 1u);  // the running writer's, only
}

TEST_F(DiskTest, AFileBesideItsTargetTakesItsNameOnlyAtCommit) {
  const std::string target = out_.file("out.bin");
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  const std::string bytes = content(9 << 20);  // past two of the writer's buffers
  {
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file.ok()) << file.error().detail;
    ASSERT_TRUE(file.value()->write(bytes).ok());
    ASSERT_TRUE(file.value()->complete().ok());
    EXPECT_EQ(out_.read("out.bin"), "old");
    // Dropped: the old content stays and nothing else is left.
  }
  EXPECT_EQ(out_.names(), std::vector<std::string>{"out.bin"});
  auto file = AtomicFile::create(target);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file.value()->write(bytes).ok());
  file.value()->patch(0, "NEW");
  ASSERT_TRUE(file.value()->commit().ok());
  EXPECT_EQ(out_.read("out.bin"), "NEW" + bytes.substr(3));
  struct stat facts {};
  ASSERT_EQ(::stat(target.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  EXPECT_EQ(out_.names(), std::vector<std::string>{"out.bin"});
  EXPECT_TRUE(journal().empty());
}

TEST_F(DiskTest, APrivateFileIsPlacedAndPlacedAgainAfterAFailure) {
  const std::string staging = profile_.file("staging");
  auto made = AtomicFile::create_private(staging);
  ASSERT_TRUE(made.ok()) << made.error().detail;
  AtomicFile& file = *made.value();
  struct stat folder {};
  ASSERT_EQ(::stat(staging.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const std::string bytes = content(1 << 20);
  ASSERT_TRUE(file.write(bytes).ok());

  // A folder removed meanwhile: refused, and the content is still on offer.
  const auto gone = file.place(out_.file("missing/out.bin"));
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().code, ENOENT);
  ASSERT_TRUE(file.place(out_.file("out.bin")).ok());
  EXPECT_EQ(out_.read("out.bin"), bytes);
  struct stat placed {};
  ASSERT_EQ(::stat(out_.file("out.bin").c_str(), &placed), 0);
  EXPECT_EQ(
      placed.st_mode & 0777, 0666u & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());
  // A second place is a copy of its own, not a second name of the first.
  ASSERT_TRUE(file.place(out_.file("again.bin")).ok());
  struct stat again {};
  ASSERT_EQ(::stat(out_.file("again.bin").c_str(), &again), 0);
  EXPECT_NE(again.st_ino, placed.st_ino);
  EXPECT_EQ(out_.read("again.bin"), bytes);
  made.value().reset();
  EXPECT_TRUE(profile_.names("staging").empty());
  EXPECT_EQ(out_.names(), (std::vector<std::string>{"again.bin", "out.bin"}));
  EXPECT_TRUE(journal().empty());
}

TEST_F(DiskTest, APrivateFileCrossesToAnotherFileSystemAsACopy) {
  Folder shm("/dev/shm");
  if (!shm.ok()) GTEST_SKIP() << "no /dev/shm";
  auto made = AtomicFile::create_private(profile_.file("staging"));
  ASSERT_TRUE(made.ok());
  const std::string bytes = content(5 << 20);
  ASSERT_TRUE(made.value()->write(bytes).ok());
  ASSERT_TRUE(made.value()->place(shm.file("out.bin")).ok());
  EXPECT_EQ(shm.read("out.bin"), bytes);
  EXPECT_EQ(shm.names(), std::vector<std::string>{"out.bin"});
}

TEST_F(DiskTest, AFolderThatIsNotThisUsersGivesNoPrivateFile) {
  const std::string staging = profile_.file("staging");
  ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  ASSERT_EQ(::chown(staging.c_str(), 65534, 65534), 0);
  auto made = AtomicFile::create_private(staging);
  ASSERT_FALSE(made.ok());
  EXPECT_TRUE(made.error().not_private);
  EXPECT_TRUE(profile_.names("staging").empty());
}

// Totals around the output's block and buffer sizes, given in pieces of
// several sizes, with bytes replaced near both ends before the commit.
TEST(AtomicFileTest, WritesEveryByteAcrossBlocksAndBuffers) {
  Folder folder;
  constexpr std::size_t kB = kOutputBufferBytes;
  for (std::size_t total : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                            kB - 1, kB, kB + 1, 2 * kB + 4097, 3 * kB}) {
    for (std::size_t piece : {std::size_t{7}, std::size_t{1000003}, kB}) {
      if (piece == 7 && total > std::size_t{3} * 4097) continue;  // a few thousand tiny writes are enough
      std::string expected = content(total);
      auto created = AtomicFile::create(folder.file("out.bin"));
      ASSERT_TRUE(created.ok()) << created.error().detail;
      AtomicFile& output = *created.value();
      for (std::size_t at = 0; at < total; at += piece) {
        ASSERT_TRUE(output.write(std::string_view(expected).substr(at, piece)).ok());
      }
      if (total >= 10) {
        output.patch(2, "AB");
        output.patch(total - 5, "xyz");
        expected.replace(2, 2, "AB");
        expected.replace(total - 5, 3, "xyz");
      }
      EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "nothing shows before the commit";
      ASSERT_TRUE(output.commit().ok()) << total << " in pieces of " << piece;
      EXPECT_TRUE(folder.read("out.bin") == expected) << total << " in pieces of " << piece;
      EXPECT_EQ(folder.names(), std::vector<std::string>{"out.bin"});
      fs::remove(folder.file("out.bin"));
    }
  }
}

TEST(AtomicFileTest, AnOutputDroppedBeforeItsCommitLeavesTheTargetAsItWas) {
  Folder folder;
  std::ofstream(folder.file("out.bin")) << "old";
  {
    auto created = AtomicFile::create(folder.file("out.bin"));
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(created.value()->write(content(3 * kOutputBufferBytes + 5)).ok());
  }
  EXPECT_EQ(folder.read("out.bin"), "old");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.bin"});
}

// The descriptors of this process open on files in `folder`, named or not.
std::vector<std::string> open_files_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with(folder + "/")) found.push_back(entry.path().string());
  }
  return found;
}

// Killed writers' files of this name form are removed by the next write into
// the folder unless some process holds them locked: a running output does.
TEST(AtomicFileTest, TheNewFileIsLockedAgainstTheCleanerOfKilledWritersLeftovers) {
  Folder folder;
  const std::string root = folder.file("");
  auto created = AtomicFile::create(folder.file("out.bin"));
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
}  // namespace velmora::disk

namespace velmora::disk {
namespace {

// A whole file taken as the new content, on one disk (a copy in the kernel)
// and from another (/dev/shm: through the buffer where the kernel will not
// copy across), with its mode fixed; nothing may be written after it.
TEST(AtomicFileFill, TakesAWholeFileFromThisDiskOrAnotherWithTheModeGiven) {
  Folder here;
  Folder shm("/dev/shm");
  ASSERT_TRUE(here.ok());
  std::string text(9 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  for (const Folder* from : {&here, &shm}) {
    if (!from->ok()) continue;
    std::ofstream(from->file("source"), std::ios::binary) << text;
    const int source = ::open(from->file("source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    auto created = AtomicFile::create(here.file("copy"), 0600);
    ASSERT_TRUE(created);
    AtomicFile& file = *created.value();
    ASSERT_TRUE(file.fill_from(source));
    EXPECT_FALSE(file.write(std::string_view("more")));
    ::close(source);
    EXPECT_FALSE(fs::exists(here.file("copy")));  // nothing named before the commit
  }
  // The last one, committed.
  const int source = ::open(here.file("source").c_str(), O_RDONLY | O_CLOEXEC);
  auto created = AtomicFile::create(here.file("copy"), 0600);
  ASSERT_TRUE(created);
  ASSERT_TRUE(created.value()->fill_from(source));
  ASSERT_TRUE(created.value()->commit());
  ::close(source);
  EXPECT_EQ(here.read("copy"), text);
  struct stat facts {};
  ASSERT_EQ(::stat(here.file("copy").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600U);
}

}  // namespace
}  // namespace velmora::disk
