#include "vault/vault_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "vault/test_folder.h"

namespace velmora::vault {
namespace {

using nlohmann::ordered_json;
using testing_support::TestFolder;

class VaultScanTest : public ::testing::Test {
 protected:
  // The scan of `text`, read in pieces of `piece` bytes.
  Outcome<ScannedVault> scan(const std::string& text, std::size_t piece = 64) {
    folder_.write("doc.vault", text);
    auto file = InputFile::open(folder_.file("doc.vault"));
    EXPECT_TRUE(file.ok());
    JobControl control;
    control.piece_bytes = piece;
    return scan_vault(file.value(), control);
  }
  TestFolder folder_;
};

TEST_F(VaultScanTest, RefusesWhatJsonParseRefusesAndTellsATruncatedText) {
  const std::pair<std::string, std::optional<Failure>> cases[] = {
      {"{}", std::nullopt},
      {"\xef\xbb\xbf{}", std::nullopt},
      {" \n\t\r{ \"a\" : 1 , \"b\" : [ 1 , { \"c\" : null } ] } \r\n", std::nullopt},
      {"{\"a\":-0.5e-3,\"b\":1E+2,\"c\":true,\"d\":false,\"e\":\"\\/\"}", std::nullopt},
      {"{\"a\":\"\xff\"}", std::nullopt},  // not UTF-8, yet JSON: it reads as U+FFFD
      {"", Failure::kTruncated},
      {"   ", Failure::kTruncated},
      {"{\"a\":1", Failure::kTruncated},
      {"{\"a\":1,", Failure::kTruncated},
      {"{\"a\":\"tex", Failure::kTruncated},
      {"{\"a\":tr", Failure::kTruncated},
      {"{\"a\":-", Failure::kTruncated},
      {"{\"ciphertext\":\"QUJD", Failure::kTruncated},
      {"{\"ciphertext\":\"QUJD\\", Failure::kTruncated},
      {"{\"ciphertext\":\"QUJD\\u00", Failure::kTruncated},
      {"[1,2", Failure::kTruncated},
      {"{\"a\":1}}", Failure::kNotJson},
      {"{\"a\":1,}", Failure::kNotJson},
      {"{'a':1}", Failure::kNotJson},
      {"{a:1}", Failure::kNotJson},
      {"{\"a\":01}", Failure::kNotJson},
      {"{\"a\":1.}", Failure::kNotJson},
      {"{\"a\":.5}", Failure::kNotJson},
      {"{\"a\":+1}", Failure::kNotJson},
      {"{\"a\":NaN}", Failure::kNotJson},
      {"{\"a\":tru}", Failure::kNotJson},
      {"{\"a\":\"\x01\"}", Failure::kNotJson},
      {"{\"a\":\"\\q\"}", Failure::kNotJson},
      {"{\"a\":\"\\u12G4\"}", Failure::kNotJson},
      {"{\"ciphertext\":\"QU\tJD\"}", Failure::kNotJson},
      {"{\"ciphertext\":\"QU\\xJD\"}", Failure::kNotJson},
      {"{\"ciphertext\":\"QU\\u00zz\"}", Failure::kNotJson},
      {"{\"a\":1} x", Failure::kNotJson},
      {"{\"a\":1}\v", Failure::kNotJson},
      {"\xef\xbb\xbf\xef\xbb\xbf{}", Failure::kNotJson},
      {"\xc2\xa0{}", Failure::kNotJson},
      {"[1,2]", Failure::kNotAVault},
      {"\"velmora-web\"", Failure::kNotAVault},
      {"null", Failure::kNotAVault},
      {"12", Failure::kNotAVault},
  };
  for (const auto& [text, expected] : cases) {
    for (std::size_t piece : {std::size_t{64}, kDefaultPieceBytes}) {
      const auto scanned = scan(text, piece);
      ASSERT_EQ(scanned.ok(), !expected.has_value()) << text;
      if (expected) {
        EXPECT_EQ(scanned.error().failure, *expected) << text << " -> " << scanned.error().detail;
      }
    }
  }
}

TEST_F(VaultScanTest, KeepsMembersAsJsonParseLeavesThem) {
  const auto scanned = scan(
      "{\"b\":1,\"a\":{\"x\":[1,2.5,\"t\"]},\"b\":3,\"n\":\"\\u00e8\\ud83d\\ude00\\ud800x\\udc00\\t\\\"\","
      "\"big\":1e400,\"whole\":9007199254740993,\"raw\":\"\xc3\xa8\xf0\x9f\x98\x80\xed\xa0\x80\"}");
  ASSERT_TRUE(scanned.ok()) << scanned.error().detail;
  const ordered_json& members = scanned.value().members;
  std::vector<std::string> names;
  for (const auto& [name, value] : members.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "n", "big", "whole", "raw"}));
  EXPECT_EQ(members["b"], 3);
  EXPECT_EQ(members["a"], ordered_json::parse(R"({"x":[1,2.5,"t"]})"));
  EXPECT_EQ(members["n"], "\xc3\xa8\xf0\x9f\x98\x80\xef\xbf\xbdx\xef\xbf\xbd\t\"");
  EXPECT_TRUE(std::isinf(members["big"].get<double>()));
  EXPECT_EQ(members["whole"].get<double>(), 9007199254740992.0);  // as a double reads it
  EXPECT_EQ(members["raw"], "\xc3\xa8\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_FALSE(scanned.value().has_ciphertext);
}

TEST_F(VaultScanTest, FindsTheLastCiphertextWhereverItIs) {
  const std::string text = "{\"ciphertext\":\"QUJD\",\"x\":1,\"cipher\\u0074ext\":\"QU\\/J\\u0044\"}";
  const auto scanned = scan(text);
  ASSERT_TRUE(scanned.ok()) << scanned.error().detail;
  ASSERT_TRUE(scanned.value().ciphertext.has_value());
  const StringSpan span = *scanned.value().ciphertext;
  EXPECT_EQ(text.substr(span.begin, span.end - span.begin), "QU\\/J\\u0044");
  EXPECT_TRUE(span.escaped);
  EXPECT_FALSE(scanned.value().members.contains("ciphertext"));

  const auto plain = scan("{\"a\":1,\"ciphertext\":\"QUJD\"}");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value().ciphertext->begin, 21u);
  EXPECT_EQ(plain.value().ciphertext->end, 25u);
  EXPECT_FALSE(plain.value().ciphertext->escaped);

  const auto replaced = scan("{\"ciphertext\":\"QUJD\",\"ciphertext\":5}");
  ASSERT_TRUE(replaced.ok());
  EXPECT_TRUE(replaced.value().has_ciphertext);
  EXPECT_FALSE(replaced.value().ciphertext.has_value());
}

TEST_F(VaultScanTest, CountsTheMembersBeforeTheCiphertextsFirstPlace) {
  const struct {
    const char* text;
    std::size_t place;
  } cases[] = {
      {R"({"ciphertext":"QUJD","a":1})", 0},
      {R"({"a":1,"b":2,"ciphertext":"QUJD"})", 2},
      {R"({"a":1,"ciphertext":"QUJD","b":2})", 1},
      // A repeated name keeps its first place, as JSON.parse does: "a" again adds none.
      {R"({"a":1,"ciphertext":"QUJD","a":3,"ciphertext":"QUJE","b":2})", 1},
      {R"({"a":1,"b":2,"a":3,"ciphertext":"QUJD"})", 2},
  };
  for (const auto& c : cases) {
    const auto scanned = scan(c.text);
    ASSERT_TRUE(scanned.ok()) << c.text;
    EXPECT_EQ(scanned.value().ciphertext_place, c.place) << c.text;
  }
}

TEST_F(VaultScanTest, LongCiphertextsAcrossPiecesWithEscapesAnywhere) {
  const std::string body(1000, 'A');
  for (std::size_t at = 0; at <= body.size(); at += 7) {
    const std::string text = "{\"ciphertext\":\"" + body.substr(0, at) + "\\u0041\\n" + body.substr(at) + "\"}";
    const auto scanned = scan(text, 64);
    ASSERT_TRUE(scanned.ok()) << at;
    EXPECT_EQ(scanned.value().ciphertext->end, text.size() - 2) << at;
  }
}

TEST_F(VaultScanTest, RefusesDocumentsBeyondItsLimits) {
  // Every byte but the ciphertext's characters counts, to the byte.
  const std::string frame = "{\"fileName\":\"\",\"ciphertext\":\"AAAA\"}";
  const auto named = [&](std::size_t outside, char fill = 'x') {
    return "{\"fileName\":\"" + std::string(outside - (frame.size() - 4), fill) + "\",\"ciphertext\":\"AAAA\"}";
  };
  EXPECT_TRUE(scan(named(kMaxOutsideBytes)).ok());
  for (const auto& text :
       {named(kMaxOutsideBytes + 1), "{\"ciphertext\":\"AAAA\"}" + std::string(kMaxOutsideBytes, ' '),
        "{\"n\":" + std::string(2000000, '7') + ",\"ciphertext\":\"\"}"}) {
    const auto refused = scan(text, 4096);
    ASSERT_FALSE(refused.ok()) << text.size();
    EXPECT_EQ(refused.error().failure, Failure::kNotAVault) << text.size();
  }

  // Arrays and objects count towards the depth; what they hold at the last level does not.
  const auto nest = [](int depth, const std::string& inside) {
    return "{\"x\":" + std::string(depth, '[') + inside + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(scan(nest(kMaxDepth, "1")).ok());
  EXPECT_TRUE(scan(nest(kMaxDepth - 1, "{}")).ok());
  for (const auto& text : {nest(kMaxDepth + 1, ""), nest(kMaxDepth, "{}")}) {
    const auto deep = scan(text);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().failure, Failure::kNotAVault);
  }

  // The ciphertext itself has no limit.
  EXPECT_TRUE(scan("{\"ciphertext\":\"" + std::string(3 * kMaxOutsideBytes, 'A') + "\"}").ok());
}

}  // namespace
}  // namespace velmora::vault
