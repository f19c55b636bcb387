#include "files/file_write.h"

#include "files/replacement_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace velmora::files {
namespace {

namespace fs = std::filesystem;

class FileWriteTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-write-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  Result<Done> write(const std::optional<std::string>& header, const std::string& content,
                     std::optional<std::string> options = std::string("{}")) {
    bytes_.assign(content.begin(), content.end());
    return write_file(paths_, WriteFileRequest{header, std::move(options), bytes_});
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const auto name = e.path().filename().string();
      if (name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
  }

  fs::path dir_;
  WritablePaths paths_;
  std::vector<unsigned char> bytes_;
};

TEST_F(FileWriteTest, WritesExactlyTheBytesToAChosenPath) {
  const auto target = dir_ / "out.vault";
  paths_.add(target.string());
  std::string content("binary\0bytes\xff", 13);
  ASSERT_TRUE(write(target.string(), content).ok());
  EXPECT_EQ(read(target), content);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FileWriteTest, SecondWriteReplacesTheContentAndKeepsThePermissions) {
  const auto target = dir_ / "again.txt";
  paths_.add(target.string());
  ASSERT_TRUE(write(target.string(), "a much longer first content").ok());
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write(target.string(), "short").ok());
  EXPECT_EQ(read(target), "short");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileWriteTest, PercentEncodedPathHeaderIsDecoded) {
  const auto target = dir_ / "à b%.txt";
  paths_.add(target.string());
  std::string encoded;
  for (unsigned char c : target.string()) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    encoded += std::isalnum(c) || c == '/' ? std::string(1, static_cast<char>(c)) : std::string(buf);
  }
  ASSERT_TRUE(write(encoded, "ok").ok());
  EXPECT_EQ(read(target), "ok");
}

TEST_F(FileWriteTest, WritingThroughALinkChangesTheLinkedFile) {
  const auto real = dir_ / "real.txt";
  const auto link = dir_ / "link.txt";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  paths_.add(link.string());
  ASSERT_TRUE(write(link.string(), "new").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
}

TEST_F(FileWriteTest, AWriteThroughALinkAndDotDotOpensTheCheckedPathNotTheLinksParent) {
  // <dir>/chosen.vault was chosen; <dir>/lnk points into another folder, so
  // the system would resolve <dir>/lnk/../chosen.vault to that folder's parent.
  const auto elsewhere = dir_ / "elsewhere" / "deeper";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, dir_ / "lnk");
  const auto chosen = dir_ / "chosen.vault";
  paths_.add(chosen.string());

  const auto sideways = (dir_ / "lnk" / ".." / "chosen.vault").string();
  const auto checked = check_write_target(paths_, sideways, "{}");
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked.value(), chosen.string());

  ASSERT_TRUE(write(sideways, "sealed").ok());
  EXPECT_EQ(read(chosen), "sealed");
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "chosen.vault"));
}

TEST_F(FileWriteTest, LeftoversOfAKilledWriterGoAtTheNextWriteIntoTheFolder) {
  // A writer killed mid-write: its new file, unlocked, beside its target.
  const auto target = dir_ / "big.vault";
  std::ofstream(target) << "old content";
  const auto leftover = dir_ / ".big.vault.0123456789abcdef.tmp";
  std::ofstream(leftover) << std::string(4096, 'x');
  // Names that only look alike, a link of the same form, and the new file of
  // a writer that is still running (it holds its lock) all stay.
  const char* const kept[] = {".big.vault.0123456789ABCDEF.tmp", ".big.vault.0123456789abcde.tmp",
                              "big.vault.0123456789abcdef.tmp", ".x.0123456789abcdef.tmp.bak",
                              "..0123456789abcdef.tmp"};
  for (const char* name : kept) std::ofstream(dir_ / name) << "not ours";
  fs::create_symlink(target, dir_ / ".link.0123456789abcdef.tmp");
  const auto running = dir_ / ".other.vault.fedcba9876543210.tmp";
  std::ofstream(running) << "in progress";
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  const auto chosen = dir_ / "small.vault";
  paths_.add(chosen.string());
  ASSERT_TRUE(write(chosen.string(), "new").ok());

  EXPECT_FALSE(fs::exists(leftover));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir_ / ".link.0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_EQ(read(target), "old content");
  ::close(held);
}

TEST(ReplacementNameTest, OnlyTheExactFormOfANewFile) {
  const std::pair<const char*, bool> cases[] = {
      {".a.vault.0123456789abcdef.tmp", true}, {".a.0000000000000000.tmp", true},
      {".a.0123456789abcdeg.tmp", false},      {".a.0123456789ABCDEF.tmp", false},
      {"a.0123456789abcdef.tmp", false},       {".a.0123456789abcdef.tmp~", false},
      {"..0123456789abcdef.tmp", false},       {".a0123456789abcdef.tmp", false},
      {".a.0123456789abcdef0.tmp", false},     {".tmp", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_replacement_name(name), ours) << name;
}

TEST_F(FileWriteTest, ErrorTexts) {
  const auto chosen = (dir_ / "chosen.txt").string();
  paths_.add(chosen);
  const auto other = (dir_ / "other.txt").string();

  struct Case {
    const char* what;
    std::optional<std::string> header;
    std::optional<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {"missing header", std::nullopt, "{}", "missing file path"},
      {"invalid UTF-8", dir_.string() + "/%C3%28.txt", "{}", "path is not a valid UTF-8"},
      {"overlong UTF-8", dir_.string() + "/%C0%AF.txt", "{}", "path is not a valid UTF-8"},
      {"not chosen", other, "{}", "forbidden path: " + other},
      {"relative", "chosen.txt", "{}", "forbidden path: chosen.txt"},
      {"dot-dot escape", chosen + "/../../x.txt", "{}", "forbidden path: " + chosen + "/../../x.txt"},
      {"empty", "", "{}", "forbidden path: "},
      {"bad options", chosen, "[1]", "invalid write options: expected a JSON object"},
  };
  for (const auto& c : cases) {
    auto result = write(c.header, "data", c.options);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
  }
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(FileWriteTest, OpenFailureNamesThePathAndTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  const auto locked = dir_ / "locked";
  fs::create_directory(locked);
  const auto target = (locked / "f.txt").string();
  paths_.add(target);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto result = write(target, "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "failed to open file at path: " + target + " with error: Permission denied");
}

TEST_F(FileWriteTest, OpenFailureForAMissingFolderOrAFolderTarget) {
  const auto missing = (dir_ / "no-such-folder" / "f.txt").string();
  const auto folder = (dir_ / "a-folder").string();
  fs::create_directory(folder);
  paths_.add(missing);
  paths_.add(folder);
  auto no_dir = write(missing, "x");
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "failed to open file at path: " + missing + " with error: No such file or directory");
  auto is_dir = write(folder, "x");
  ASSERT_FALSE(is_dir.ok());
  EXPECT_EQ(is_dir.error(), "failed to open file at path: " + folder + " with error: Is a directory");
}

TEST_F(FileWriteTest, WriteFailureNamesThePathAndKeepsTheOldContent) {
  // /dev/full accepts the open and fails every write with ENOSPC.
  paths_.add("/dev/full");
  auto result = write(std::string("/dev/full"), "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "failed to write bytes to file at path: /dev/full with error: No space left on device");
}

TEST_F(FileWriteTest, FailedReplacementLeavesTheOldFileWhole) {
  // A file size limit of a few bytes makes the write of the new content fail
  // part-way, in a child process so the limit stays there.
  const auto target = dir_ / "keep.txt";
  paths_.add(target.string());
  ASSERT_TRUE(write(target.string(), "original content").ok());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {
      8, 8
    };
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write(target.string(), std::string(64, 'z'));
    const bool right_text =
        !result.ok() &&
        result.error().starts_with("failed to write bytes to file at path: " + target.string() + " with error: ");
    ::_exit(right_text ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(target), "original content");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FileWriteTest, ChecksOfATargetNeedNoBytesAndCreateNothing) {
  const auto target = dir_ / "à b.txt";
  paths_.add(target.string());
  auto checked = check_write_target(paths_, dir_.string() + "/%C3%A0%20b.txt", std::string("{}"));
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(checked.value(), target.string());
  auto refused = check_write_target(paths_, (dir_ / "other.txt").string(), std::string("{}"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "forbidden path: " + (dir_ / "other.txt").string());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(FileWriteTest, PiecesBecomeTheContentOnlyOnCommit) {
  const auto target = dir_ / "pieces.bin";
  std::ofstream(target) << "old content";
  auto begun = FileReplacement::begin(target.string());
  ASSERT_TRUE(begun.ok()) << begun.error();
  auto& file = *begun.value();
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    const std::string piece(1000 + static_cast<std::size_t>(i), static_cast<char>('a' + i));
    ASSERT_TRUE(file.append({reinterpret_cast<const unsigned char*>(piece.data()), piece.size()}).ok());
    expected += piece;
  }
  EXPECT_EQ(read(target), "old content");
  EXPECT_TRUE(leftovers().empty()) << "the new content has no name before the commit";
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(read(target), expected);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(file.append({}).ok()) << "a committed replacement takes no more bytes";
}

TEST_F(FileWriteTest, AnUncommittedReplacementLeavesTheTargetAndNoNewFile) {
  // Abandoned explicitly (a body that ended early) or dropped (the call went away).
  for (const bool explicitly : {true, false}) {
    for (const bool existed : {true, false}) {
      const auto target = dir_ / (std::string(explicitly ? "abandoned" : "dropped") + (existed ? "-old" : "-new"));
      if (existed) std::ofstream(target) << "kept";
      {
        auto begun = FileReplacement::begin(target.string());
        ASSERT_TRUE(begun.ok()) << begun.error();
        const std::string piece(std::size_t{64} * 1024, 'x');
        ASSERT_TRUE(begun.value()->append({reinterpret_cast<const unsigned char*>(piece.data()), piece.size()}).ok());
        if (explicitly) {
          begun.value()->abandon();
          EXPECT_FALSE(begun.value()->commit().ok());
        }
      }
      EXPECT_TRUE(leftovers().empty()) << target;
      if (existed) {
        EXPECT_EQ(read(target), "kept") << target;
      } else {
        EXPECT_FALSE(fs::exists(target)) << target;
      }
    }
  }
}

TEST_F(FileWriteTest, ATargetWrittenInPlaceGetsNothingBeforeCommit) {
  // A pipe cannot be renamed over: its bytes are held until the body is whole.
  const auto fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char got[16] = {};
  const std::string bytes = "abc";
  const auto as_span = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  {
    auto dropped = FileReplacement::begin(fifo.string());
    ASSERT_TRUE(dropped.ok()) << dropped.error();
    ASSERT_TRUE(dropped.value()->append(as_span).ok());
  }
  // Nothing to read: -1 (EAGAIN) while a writer holds the pipe, 0 once none does.
  EXPECT_LE(::read(reader, got, sizeof got), 0) << "an abandoned write reached the pipe";
  auto kept = FileReplacement::begin(fifo.string());
  ASSERT_TRUE(kept.ok()) << kept.error();
  ASSERT_TRUE(kept.value()->append(as_span).ok());
  EXPECT_LE(::read(reader, got, sizeof got), 0) << "bytes reached the pipe before the commit";
  ASSERT_TRUE(kept.value()->commit().ok());
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  ::close(reader);
  EXPECT_TRUE(leftovers().empty());
}

TEST(WritablePathsTest, ExactPathsOnlyInTheirNormalForm) {
  WritablePaths paths;
  paths.add("/home/u/Documents/a.vault");
  paths.add("relative/ignored.txt");
  EXPECT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths.contains("/home/u/Documents/a.vault"));
  EXPECT_TRUE(paths.contains("/home/u/./Documents//a.vault"));
  EXPECT_FALSE(paths.contains("/home/u/Documents"));
  EXPECT_FALSE(paths.contains("/home/u/Documents/a.vault/"));
  EXPECT_FALSE(paths.contains("/home/u/Documents/a.vault.bak"));
  EXPECT_FALSE(paths.contains("relative/ignored.txt"));
}

TEST(WritablePathsTest, ConcurrentAddsAndChecksLoseNothing) {
  WritablePaths paths;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  std::vector<std::thread> workers;
  workers.reserve(kThreads);
  std::atomic<int> misses{0};
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const auto path = "/w/" + std::to_string(t) + "/" + std::to_string(i);
        paths.add(path);
        if (!paths.contains(path)) ++misses;
        paths.contains("/w/other/" + std::to_string(i));
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace velmora::files
