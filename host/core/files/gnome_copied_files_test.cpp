#include "files/gnome_copied_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::files {
namespace {

using Path = std::optional<std::string>;
constexpr auto kNone = std::nullopt;

struct Expected {
  CopiedAction action;
  std::vector<std::pair<std::string, Path>> files;  // uri, path
};

void expect_parsed(std::string_view text, const std::optional<Expected>& expected, const char* what) {
  SCOPED_TRACE(what);
  const auto parsed = parse_gnome_copied_files(text);
  ASSERT_EQ(parsed.has_value(), expected.has_value());
  if (!parsed) return;
  EXPECT_EQ(parsed->action, expected->action);
  std::vector<std::pair<std::string, Path>> files;
  for (const auto& file : parsed->files) files.emplace_back(file.uri, file.path);
  EXPECT_EQ(files, expected->files);
}

TEST(GnomeCopiedFilesTest, ActionLinesAndUris) {
  using enum CopiedAction;
  const struct {
    const char* what;
    std::string text;
    std::optional<Expected> expected;
  } cases[] = {
      {"copy, LF", "copy\nfile:///tmp/a.txt\nfile:///tmp/b.txt\n",
       Expected{kCopy, {{"file:///tmp/a.txt", "/tmp/a.txt"}, {"file:///tmp/b.txt", "/tmp/b.txt"}}}},
      {"cut", "cut\nfile:///home/u/x\n", Expected{kCut, {{"file:///home/u/x", "/home/u/x"}}}},
      {"CRLF", "copy\r\nfile:///tmp/a\r\nfile:///tmp/b\r\n",
       Expected{kCopy, {{"file:///tmp/a", "/tmp/a"}, {"file:///tmp/b", "/tmp/b"}}}},
      {"no trailing newline", "copy\nfile:///tmp/last", Expected{kCopy, {{"file:///tmp/last", "/tmp/last"}}}},
      {"blank lines between and after", "copy\n\nfile:///a\r\n\r\n\nfile:///b\n\n",
       Expected{kCopy, {{"file:///a", "/a"}, {"file:///b", "/b"}}}},
      {"trailing NUL counted by the sender", std::string("copy\nfile:///a\n\0\0", 17),
       Expected{kCopy, {{"file:///a", "/a"}}}},
      {"a NUL inside a URI", std::string("copy\nfile:///a\0b\n", 17),
       Expected{kCopy, {{std::string("file:///a\0b", 11), kNone}}}},
      {"the action alone", "copy", Expected{kCopy, {}}},
      {"the action and a line end", "cut\r\n", Expected{kCut, {}}},
      {"percent-escapes decoded once", "copy\nfile:///tmp/a%20b%25c%2541.txt\nfile:///tmp/%C5%81%C3%B3d%C5%BA.txt\n",
       Expected{kCopy,
                {{"file:///tmp/a%20b%25c%2541.txt", "/tmp/a b%c%41.txt"},
                 {"file:///tmp/%C5%81%C3%B3d%C5%BA.txt", "/tmp/\xC5\x81\xC3\xB3\x64\xC5\xBA.txt"}}}},
      {"localhost and upper-case scheme", "copy\nfile://localhost/etc/x\nFILE:///etc/y\nfile:/etc/z\n",
       Expected{kCopy, {{"file://localhost/etc/x", "/etc/x"}, {"FILE:///etc/y", "/etc/y"}, {"file:/etc/z", "/etc/z"}}}},
      {"URIs that name no local file",
       "copy\nsmb://server/share/a.txt\nhttps://example.org/x\nfile://otherhost/etc/passwd\nfile://\n"
       "file:relative/x\n/tmp/bare-path\nfile:///tmp/a%2Fb\nfile:///tmp/a%00b\nfile:///tmp/a#frag\nfile:///tmp/"
       "tab\there\n",
       Expected{kCopy,
                {{"smb://server/share/a.txt", kNone},
                 {"https://example.org/x", kNone},
                 {"file://otherhost/etc/passwd", kNone},
                 {"file://", kNone},
                 {"file:relative/x", kNone},
                 {"/tmp/bare-path", kNone},
                 {"file:///tmp/a%2Fb", kNone},
                 {"file:///tmp/a%00b", kNone},
                 {"file:///tmp/a#frag", kNone},
                 {"file:///tmp/tab\there", kNone}}}},
      {"broken escapes stay as they are", "copy\nfile:///tmp/100%\nfile:///tmp/%zz\n",
       Expected{kCopy, {{"file:///tmp/100%", "/tmp/100%"}, {"file:///tmp/%zz", "/tmp/%zz"}}}},
      {"empty", "", std::nullopt},
      {"a URI list without the action", "file:///tmp/a\nfile:///tmp/b\n", std::nullopt},
      {"another action", "move\nfile:///tmp/a\n", std::nullopt},
      {"the action with a space", "copy \nfile:///tmp/a\n", std::nullopt},
      {"the action in capitals", "COPY\nfile:///tmp/a\n", std::nullopt},
      {"a blank first line", "\ncopy\nfile:///tmp/a\n", std::nullopt},
      {"garbage", "\xff\xfe\x01garbage\x7f\n\x80\n", std::nullopt},
  };
  for (const auto& c : cases) expect_parsed(c.text, c.expected, c.what);
}

// A huge offer (a whole tree copied) is read whole, every line kept.
TEST(GnomeCopiedFilesTest, HugeInput) {
  constexpr int kFiles = 200'000;
  std::string text = "copy\n";
  for (int i = 0; i < kFiles; ++i) text += "file:///data/folder%20" + std::to_string(i) + "\r\n";
  text += std::string(1 << 20, '\n');  // and a megabyte of blank lines
  const auto parsed = parse_gnome_copied_files(text);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->files.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(parsed->files.back().path, "/data/folder " + std::to_string(kFiles - 1));

  // One line of 8 MiB.
  const std::string long_name(8 << 20, 'x');
  const auto single = parse_gnome_copied_files("cut\nfile:///" + long_name);
  ASSERT_TRUE(single);
  ASSERT_EQ(single->files.size(), 1u);
  EXPECT_EQ(single->files[0].path, "/" + long_name);
}

}  // namespace
}  // namespace velmora::files
