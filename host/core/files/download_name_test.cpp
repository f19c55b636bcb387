/*
 * Checks how suggested download names are cleaned, numbered and cut to the byte limit. The taken
 * callbacks stand in for the download folder, so no files are touched. Most cases sit where
 * trimming, cutting and the counter meet.
 */
#include "files/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "embed/percent_decode.h"

namespace velmora::files {
namespace {

TEST(DownloadNameTest, SanitizedNames) {
  // Valid UTF-8 is kept, but one invalid byte turns each non-ASCII byte of the name into "_".
  // Trailing spaces and dots are trimmed together, so "  name.txt. " loses both.
  const std::pair<std::string, std::string> cases[] = {
      {"recap.pdf", "recap.pdf"},
      {"../../etc/passwd", "passwd"},
      {"dir\\evil.exe", "evil.exe"},
      {"line\nbreak.txt", "linebreak.txt"},
      {"", "download"},
      {"..", "download"},
      {"/", "download"},
      {"  name.txt. ", "name.txt"},
      {".hidden", ".hidden"},
      {"caf\xc3\xa9.vault", "caf\xc3\xa9.vault"},
      {"bad\xff.txt", "bad_.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_download_name(in), out) << in;
}

// The counter goes before the last dot only, hence "archive.tar (1).gz". The leading dot of
// ".hidden" starts no extension, so its counter goes at the end.
TEST(DownloadNameTest, CountsUpWithoutOverwriting) {
  std::set<std::string> taken = {"report.pdf", "report (1).pdf", "noext", ".hidden"};
  auto is_taken = [&](const std::string& n) { return taken.count(n) > 0; };
  EXPECT_EQ(unique_download_name("report.pdf", is_taken), "report (2).pdf");
  EXPECT_EQ(unique_download_name("noext", is_taken), "noext (1)");
  EXPECT_EQ(unique_download_name(".hidden", is_taken), ".hidden (1)");
  EXPECT_EQ(unique_download_name("fresh.vault", is_taken), "fresh.vault");
  EXPECT_EQ(unique_download_name("archive.tar.gz", [](const std::string& n) { return n == "archive.tar.gz"; }),
            "archive.tar (1).gz");
}

TEST(DownloadNameTest, LongNamesStayWithin200BytesOnCharacterBoundaries) {
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "\xc3\xa9";  // 300 bytes of é
  const std::string name = stem + ".vault";
  std::set<std::string> taken;
  // Twelve rounds reach two-digit counters. " (10)" and ".vault" leave 189 bytes, which falls
  // inside a two-byte character, so the stem is cut to 188.
  for (int round = 0; round < 12; ++round) {
    const auto chosen = unique_download_name(name, [&](const std::string& n) { return taken.count(n) > 0; });
    EXPECT_LE(chosen.size(), kMaxDownloadNameBytes);
    EXPECT_TRUE(embed::is_valid_utf8(chosen)) << chosen;
    EXPECT_TRUE(chosen.ends_with(".vault")) << chosen;
    EXPECT_TRUE(taken.insert(chosen).second) << "chosen twice: " << chosen;
  }
  // The first round has no counter: 200 - 6 for ".vault" leaves 194 bytes, exactly 97 characters.
  EXPECT_TRUE(taken.count(stem.substr(0, 194) + ".vault"));
  // The 301-byte extension is cut to 16 bytes, which leaves 184 for the stem.
  EXPECT_LE(sanitize_download_name(std::string(400, 'a') + "." + std::string(300, 'b')).size(), kMaxDownloadNameBytes);
  // An extension that leaves a one-byte stem, cut to nothing and replaced by
  // the fallback stem: the extension gives way, not the limit.
  for (const std::string& suggested :
       {".a." + std::string(198, 'c'), " ." + std::string(198, 'c'), ".a." + std::string(180, 'c') + "  ..  x",
        ".." + std::string(25, ' ') + std::string(220, '\xff'),
        "x ." + std::string(25, ' ') + std::string(220, '\xff')}) {
    // In the fourth input the extension is cut to a dot and 15 spaces, then trimmed to nothing.
    // The stem "." is trimmed as well, so the result is "download".
    const auto name = sanitize_download_name(suggested);
    EXPECT_NE(name, "..") << suggested;
    EXPECT_NE(name, ".") << suggested;
    EXPECT_LE(name.size(), kMaxDownloadNameBytes) << name;
    EXPECT_NE(name.back(), '.') << name;
    EXPECT_NE(name.back(), ' ') << name;
    EXPECT_LE(unique_download_name(suggested, [&](const std::string& n) { return n == name; }).size(),
              kMaxDownloadNameBytes);
  }
}

TEST(DownloadNameTest, ACutNeverLeavesTheNameEndingInASpaceOrADot) {
  const std::string a199(199, 'a');
  struct Case {
    std::string suggested;
    std::string expected;
  };
  // In the third case ".pdf" leaves 196 bytes for the stem, so the cut keeps 195 letters and one
  // space, and the space is then trimmed.
  const Case cases[] = {
      {a199 + " b", a199},
      {a199 + ". b", std::string(197, 'a') + ". b"},
      {std::string(195, 'a') + "  . x.pdf", std::string(195, 'a') + ".pdf"},
      {std::string(190, 'a') + "     bbbbbbbbbb.vault", std::string(190, 'a') + ".vault"},
  };
  for (const auto& c : cases) {
    const auto name = sanitize_download_name(c.suggested);
    EXPECT_EQ(name, c.expected) << c.suggested;
    // Only the plain name counts as taken, which forces " (1)" and a second, shorter cut of the
    // stem.
    const auto counted = unique_download_name(c.suggested, [&](const std::string& n) { return n == name; });
    EXPECT_NE(counted.back(), ' ') << counted;
    EXPECT_LE(counted.size(), kMaxDownloadNameBytes);
  }
}

}  // namespace
}  // namespace velmora::files
