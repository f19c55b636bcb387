#include "files/named_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora::files {
namespace {

TEST(NamedFiles, TokensAre128RandomBitsInHexAndNeverRepeat) {
  NamedFiles named;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto token = named.add("/tmp/same", NamedBy::kDrop);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token.value().size(), 32U);
    EXPECT_EQ(token.value().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(token.value()).second) << "repeated token " << token.value();
  }
  EXPECT_EQ(named.size(), 200U);
}

TEST(NamedFiles, LookupGivesThePathOfItsOwnTokenOnly) {
  NamedFiles named;
  const auto a = named.add("/home/u/a.txt", NamedBy::kArgument).value();
  const auto b = named.add("/home/u/b.vault", NamedBy::kDrop).value();
  EXPECT_EQ(named.lookup(a), "/home/u/a.txt");
  EXPECT_EQ(named.lookup(b), "/home/u/b.vault");
  for (const std::string& guess :
       std::vector<std::string>{"", "/home/u/a.txt", a.substr(0, 31), a + "0", std::string(32, '0')}) {
    EXPECT_FALSE(named.lookup(guess)) << guess;
  }
}

// The host may seal or open a file long after the page first read it, so
// a token of any origin stays valid for its window's life.
TEST(NamedFiles, TokensOfEveryOriginStayAfterBeingLookedUp) {
  for (const NamedBy origin : {NamedBy::kDrop, NamedBy::kArgument, NamedBy::kChooser, NamedBy::kSaved}) {
    NamedFiles named;
    const auto token = named.add("/srv/file", origin).value();
    for (int look = 0; look < 3; ++look) EXPECT_EQ(named.lookup(token), "/srv/file") << named_by_text(origin);
  }
}

TEST(NamedFiles, EachWindowsRegistryKnowsOnlyItsOwnTokens) {
  NamedFiles first;
  NamedFiles second;
  const auto token = first.add("/tmp/x", NamedBy::kDrop).value();
  EXPECT_FALSE(second.lookup(token));
  EXPECT_EQ(first.lookup(token), "/tmp/x");
}

}  // namespace
}  // namespace velmora::files
