/*
 * Runs a table of arguments through classify_launch_argument() with a fixed working folder and
 * page path, and checks the kind together with the text that belongs to it.
 */
#include "files/launch_argument.h"

#include <gtest/gtest.h>

namespace velmora::files {
namespace {

using Kind = LaunchArgument::Kind;

TEST(LaunchArgument, ClassifiesPathsFileUrisShareLinksAndRefusals) {
  const struct {
    const char* argument;
    Kind kind;
    const char* expected;  // the path, the query, or the refusal
  } cases[] = {
      {"/home/u/a.vault", Kind::kFile, "/home/u/a.vault"},
      {"docs/../a b.txt", Kind::kFile, "/work/dir/a b.txt"},
      {"./x.vault", Kind::kFile, "/work/dir/x.vault"},
      {"file:///home/u/caf%C3%A9%20menu.pdf", Kind::kFile, "/home/u/caf\xC3\xA9 menu.pdf"},
      {"file://localhost/etc/hosts", Kind::kFile, "/etc/hosts"},
      {"file://elsewhere/etc/hosts", Kind::kRefused, "file-uri"},
      {"file:relative", Kind::kRefused, "file-uri"},
      {"file:///a%00b", Kind::kRefused, "file-uri"},
      {"velmora://app/index.html?v=abc-123", Kind::kShareLink, "v=abc-123"},
      {"VELMORA://APP/index.html?v=a%20b#top", Kind::kShareLink, "v=a%20b"},
      {"velmora://app/index.html?lang=it&v=x", Kind::kShareLink, "lang=it&v=x"},
      {"velmora://app/index.html", Kind::kRefused, "link"},
      {"velmora://app/index.html?v=", Kind::kRefused, "link"},
      {"velmora://app/other.html?v=x", Kind::kRefused, "link"},
      {"velmora://app/index.html/../x?v=x", Kind::kRefused, "link"},
      {"velmora://evil/index.html?v=x", Kind::kRefused, "link"},
      {"velmora:index.html?v=x", Kind::kRefused, "link"},
      {"https://example.com/index.html?v=x", Kind::kRefused, "link"},
      {"mailto:someone@example.com", Kind::kRefused, "link"},
  };
  for (const auto& c : cases) {
    // The working folder matters only for relative paths: "docs/../a b.txt" is joined to
    // "/work/dir/docs/../a b.txt" and folds to "/work/dir/a b.txt". Queries are not decoded, so
    // "v=a%20b" keeps its %20 while the fragment after it is dropped.
    const LaunchArgument got = classify_launch_argument(c.argument, "/work/dir", "/index.html");
    EXPECT_EQ(got.kind, c.kind) << c.argument;
    // The field is picked by the expected kind, not the returned one, so a wrong kind usually
    // fails the value check as well.
    const std::string& value = c.kind == Kind::kFile ? got.path : c.kind == Kind::kShareLink ? got.query : got.refusal;
    EXPECT_EQ(value, c.expected) << c.argument;
  }
}

}  // namespace
}  // namespace velmora::files
