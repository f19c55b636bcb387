#include "bridge/protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "bridge/command_router.h"
#include "vault/outcome.h"

namespace velmora::bridge::protocol {
namespace {

TEST(ProtocolTest, EveryCodeHasOneNameAndEveryVaultFailureIsACode) {
  std::set<std::string_view> names;
  for (const auto& entry : kErrorCodes) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_EQ(error_name(entry.code), entry.name);
    EXPECT_EQ(vault_error(entry.name), entry.code) << entry.name;
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(ErrorCode::kIo) + 1) << "an enumerator without an entry";
  for (const auto failure :
       {vault::Failure::kBadRequest, vault::Failure::kNotJson, vault::Failure::kTruncated, vault::Failure::kNotAVault,
        vault::Failure::kExpired, vault::Failure::kExhausted, vault::Failure::kDamaged, vault::Failure::kWrongPassword,
        vault::Failure::kCancelled, vault::Failure::kNoSpace, vault::Failure::kIo}) {
    const auto code = vault::failure_code(failure);
    EXPECT_EQ(error_name(vault_error(code)), code) << "the vault library's code is not in the list: " << code;
  }
}

TEST(ProtocolTest, AFailureCarriesItsCodeAndItsDetailOrTheCodeAsItsBody) {
  const auto told = Reply::failure(ErrorCode::kWindowGone, "the calling window is gone");
  EXPECT_EQ(told.status, 410);
  EXPECT_EQ(told.body, "the calling window is gone");
  EXPECT_EQ(told.error, ErrorCode::kWindowGone);
  const auto bare = Reply::failure(ErrorCode::kUnknownFile);
  EXPECT_EQ(bare.status, 404);
  EXPECT_EQ(bare.body, "unknown-file");
  EXPECT_EQ(Reply::failure(ErrorCode::kIo, "disk gone", 400).status, 400);
  EXPECT_FALSE(Reply::value(nullptr).error.has_value());
}

TEST(ProtocolTest, APageEventScriptIsAsciiWhateverItsDetailHolds) {
  const nlohmann::json detail = {{"name", "Relazione è \u2028 \"x\" </script>"}, {"folder", std::string("caf\xe9")}};
  const std::string script = page_event_script(kNamedFilesEvent, detail);
  for (const unsigned char c : script) EXPECT_LT(c, 0x80) << script;
  EXPECT_EQ(script.rfind("window.dispatchEvent(new CustomEvent(\"velmora:named-files\", { detail: ", 0), 0U) << script;
  EXPECT_NE(script.find(R"(Relazione \u00e8 \u2028 \"x\" </script>)"), std::string::npos) << script;
  EXPECT_NE(script.find(R"(caf\ufffd)"), std::string::npos) << "text that is not UTF-8 is replaced: " << script;
  EXPECT_TRUE(script.ends_with(" }));")) << script;
}

}  // namespace
}  // namespace velmora::bridge::protocol
