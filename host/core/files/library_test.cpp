#include "files/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::files {
namespace {

namespace fs = std::filesystem;

TEST(LibraryId, TakesOnlyTheFixedAlphabet) {
  struct Case {
    std::string id;
    bool taken;
  };
  const Case cases[] = {
      {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", true},  // a UUID
      {"1767225600000-k3j9x0q", true},                 // the page's fallback id
      {"a", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"..", false},
      {"../escape", false},
      {"a/b", false},
      {"/etc/passwd", false},
      {".hidden", false},
      {"ABC", false},  // upper case: two ids would meet on a file system that ignores case
      {"a b", false},
      {"a\\b", false},
      {"a_b", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},
      {"a.vault", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_library_id(c.id), c.taken) << c.id;
}

TEST(LibraryRoom, LeavesFivePercentAndAtLeast256MiB) {
  constexpr std::uint64_t kMiB = 1ULL << 20;
  EXPECT_EQ(room_margin(0), 256 * kMiB);
  EXPECT_EQ(room_margin(1024 * kMiB), 256 * kMiB);
  constexpr std::uint64_t kGiB = 1ULL << 30;
  EXPECT_EQ(room_margin(100 * kGiB), 5 * kGiB);
  DiskRoom room{.available = 300 * kMiB, .total = 1024 * kMiB, .margin = 256 * kMiB};
  EXPECT_TRUE(room.holds(44 * kMiB));
  EXPECT_FALSE(room.holds(44 * kMiB + 1));
  room.available = 100 * kMiB;  // below the margin already
  EXPECT_FALSE(room.holds(0));
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-library-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

TEST_F(LibraryTest, KeepsACopyPrivateToThisUserAndReplacesAnEarlierOne) {
  const Library library((dir_ / "profile" / "library").string());
  const std::string big(9 << 20, 'x');  // beyond one copy step of the buffer
  const auto source = write("sealed.vault", "{\"ciphertext\":\"" + big + "\"}");
  ::chmod(source.c_str(), 0644);
  auto kept = library.keep(source, "abc-1");
  ASSERT_TRUE(kept) << kept.error().detail;
  EXPECT_EQ(kept.value(), big.size() + 17);
  const auto path = library.path_of("abc-1");
  EXPECT_EQ(path, (dir_ / "profile" / "library" / "abc-1.vault").string());
  EXPECT_EQ(read(path), read(source));
  struct stat facts {};
  ASSERT_EQ(::stat(path.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat(library.folder().c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700U);

  // A second keep of the id replaces the file whole; the user's file is untouched.
  const auto other = write("other.vault", "{}");
  ASSERT_TRUE(library.keep(other, "abc-1"));
  EXPECT_EQ(read(path), "{}");
  EXPECT_EQ(read(source).size(), big.size() + 17);
  // Nothing else is left in the folder (no temporary).
  EXPECT_EQ(std::distance(fs::directory_iterator(library.folder()), fs::directory_iterator()), 1);
}

TEST_F(LibraryTest, RefusesAForgedIdAMissingSourceAndAFolder) {
  const Library library((dir_ / "library").string());
  const auto source = write("sealed.vault", "{}");
  for (const char* id : {"../sealed", "a/b", "", "X"}) {
    auto kept = library.keep(source, id);
    ASSERT_FALSE(kept) << id;
    EXPECT_EQ(kept.error().code, EINVAL) << id;
  }
  EXPECT_FALSE(library.keep((dir_ / "missing.vault").string(), "abc"));
  EXPECT_FALSE(library.keep(dir_.string(), "abc"));
  EXPECT_FALSE(fs::exists(dir_ / "sealed.vault.vault"));
  EXPECT_TRUE(library.ids().empty());
}

TEST_F(LibraryTest, TellsTheRoomItFoundAndListsAndRemovesOnlyItsOwnNames) {
  const Library library((dir_ / "library").string());
  std::optional<DiskRoom> room;
  ASSERT_TRUE(library.keep(write("a.vault", "{}"), "aaa", nullptr, &room));
  ASSERT_TRUE(room.has_value());
  EXPECT_GT(room->total, 0U);
  EXPECT_EQ(room->margin, room_margin(room->total));
  ASSERT_TRUE(library.keep(write("b.vault", "{}"), "bbb"));
  // Names that are not a library file's are neither listed nor removable.
  write("library/notes.txt", "x");
  write("library/UPPER.vault", "x");
  auto ids = library.ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"aaa", "bbb"}));
  EXPECT_TRUE(library.remove("aaa"));
  EXPECT_FALSE(library.remove("aaa"));
  EXPECT_FALSE(library.remove("../a"));
  EXPECT_TRUE(fs::exists(dir_ / "a.vault"));
  EXPECT_EQ(library.ids(), std::vector<std::string>{"bbb"});
}

TEST_F(LibraryTest, ExportsTheRecordsMembersAroundTheFilesCiphertext) {
  const Library library((dir_ / "library").string());
  const std::string text(5 << 20, 'Q');
  const std::string stored = "{\"id\":\"v1\",\"openCount\":0,\"ciphertext\":\"" + text + "\",\"tag\":\"t\"}";
  ASSERT_TRUE(library.keep(write("kept.vault", stored), "v1"));
  const auto begin = stored.find(text);
  const auto target = (dir_ / "out" / "export.vault").string();
  fs::create_directories(dir_ / "out");
  const std::string head = "{\"id\":\"v1\",\"openCount\":2,\"ciphertext\":\"";
  const std::string tail = "\",\"tag\":\"t\"}";
  auto written = library.copy_out_around("v1", target, head, begin, begin + text.size(), tail);
  ASSERT_TRUE(written) << written.error().detail;
  EXPECT_EQ(read(target), head + text + tail);
  // A range beyond the file fails and leaves no file.
  const auto short_target = (dir_ / "out" / "short.vault").string();
  EXPECT_FALSE(library.copy_out_around("v1", short_target, head, begin, stored.size() + 10, tail));
  EXPECT_FALSE(fs::exists(short_target));
  EXPECT_FALSE(library.copy_out_around("v2", short_target, head, 0, 1, tail));
  // The plain copy gives the file as kept.
  ASSERT_TRUE(library.copy_out("v1", target));
  EXPECT_EQ(read(target), stored);
}

TEST_F(LibraryTest, NeverReadsALinkPutInPlaceOfALibraryFile) {
  const Library library((dir_ / "library").string());
  ASSERT_TRUE(library.keep(write("a.vault", "{}"), "aaa"));
  const auto secret = write("secret.txt", "not the library's");
  fs::remove(library.path_of("aaa"));
  fs::create_symlink(secret, library.path_of("aaa"));
  EXPECT_FALSE(library.copy_out("aaa", (dir_ / "out.vault").string()));
  EXPECT_FALSE(fs::exists(dir_ / "out.vault"));
}

}  // namespace
}  // namespace velmora::files
