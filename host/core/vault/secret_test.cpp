#include "vault/secret.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::vault {
namespace {

std::vector<unsigned char> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The wiping parser gives what nlohmann's own does, for every kind of value.
TEST(SecretJsonTest, ParsesAsTheLibraryDoes) {
  const std::vector<std::string> texts = {
      R"({"job":"w1","password":"p\u00e4ss \"quoted\" \ud83d\ude00","forms":["a","b"],"keep":true})",
      R"({"n":-12,"u":18446744073709551615,"f":1.5e300,"z":0,"none":null,"no":false})",
      R"([[],{},[{"deep":[1,[2,[3]]]}],""])",
      R"("a whole text")",
      "  42 ",
      R"({"dup":1,"dup":2})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const nlohmann::json parsed = parse_secret_json(bytes_of(text));
    EXPECT_EQ(parsed, nlohmann::json::parse(text));
    EXPECT_EQ(parsed.dump(), nlohmann::json::parse(text).dump());
  }
}

TEST(SecretJsonTest, TextThatIsNotJsonIsDiscarded) {
  for (const std::string text : {"", "{\"password\":", "{\"a\":1}x", "[1,]", "\"\xff\""}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_secret_json(bytes_of(text)).is_discarded());
  }
}

TEST(SecretTest, WipingEmptiesAndZeroesTheWholeBuffer) {
  std::string text(100, 's');
  text.resize(10);
  const char* data = text.data();
  const std::size_t capacity = text.capacity();
  wipe(text);
  EXPECT_TRUE(text.empty());
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(data[i], '\0') << i;
}

}  // namespace
}  // namespace velmora::vault
