/*
 * Checks the decoder and the UTF-8 check against tables of inputs and expected results, printing
 * the input when a case fails.
 */
#include "embed/percent_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace velmora::embed {
namespace {

TEST(PercentDecodeTest, DecodesAndKeepsStrayPercents) {
  // In "%%41" the first "%" is followed by "%4", not two hex digits, so it stays and the second
  // one decodes to "A".
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"}, {"%2Fetc%2fpasswd", "/etc/passwd"},
      {"100%", "100%"}, {"%4", "%4"},
      {"%zz", "%zz"},   {"%C3%A9", "\xc3\xa9"},
      {"", ""},         {"%%41", "%A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(Utf8Test, RejectsWhatIsNotUtf8) {
  // ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, just past the
  // limit.
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},     {"\xc3\xa9", true},  {"\xe2\x82\xac", true},  {"\xf0\x9f\x94\x92", true},  {"\xc3", false},
      {"\xc3\x28", false}, {"\xc0\xaf", false}, {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xff", false},
      {"\xe2\x82", false},
  };
  for (const auto& [in, ok] : cases) EXPECT_EQ(is_valid_utf8(in), ok) << in;
}

}  // namespace
}  // namespace velmora::embed
