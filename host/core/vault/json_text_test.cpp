#include "vault/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::vault {
namespace {

// Each text beside what the page's JSON.stringify writes for it (for bytes
// that are not UTF-8: for the text the page's TextDecoder makes of them).
TEST(JsonTextTest, WritesTextsAsTheirJsonStringifyForm) {
  const std::string fffd = "\xef\xbf\xbd";
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"report.pdf", R"("report.pdf")"},
      {std::string("\x00\x01\b\t\n\v\f\r\x1f", 9), R"("\u0000\u0001\b\t\n\u000b\f\r\u001f")"},
      {R"(say "hi" \ back/slash)", R"("say \"hi\" \\ back/slash")"},
      {"\x7f", "\"\x7f\""},
      {"\xc2\x80", "\"\xc2\x80\""},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "\"line\xe2\x80\xa8para\xe2\x80\xa9\""},
      {"Relazione finale \xc3\xa8.pdf", "\"Relazione finale \xc3\xa8.pdf\""},
      {"\xf0\x9f\x98\x80.png", "\"\xf0\x9f\x98\x80.png\""},
      {"\xe4\xb8\xad\xe6\x96\x87", "\"\xe4\xb8\xad\xe6\x96\x87\""},
      {"a\xff"
       "b\xe2\x82"
       "c",
       "\"a" + fffd + "b" + fffd + "c\""},
      {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},             // an encoded surrogate
      {"\xf0\x9f\x98", "\"" + fffd + "\""},                           // cut short at the end
      {"\xc0\xaf", "\"" + fffd + fffd + "\""},                        // overlong
      {"\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // past U+10FFFF
      {"\xe0\x80"
       "A",
       "\"" + fffd + fffd + "A\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(quote_json(text), json) << text;
}

}  // namespace
}  // namespace velmora::vault
