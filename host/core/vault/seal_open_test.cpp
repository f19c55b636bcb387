#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/open.h"
#include "vault/seal.h"
#include "vault/test_folder.h"

namespace velmora::vault {
namespace {

using nlohmann::ordered_json;
using testing_support::TestFolder;

constexpr std::int64_t kNow = 1714557600000LL;  // 2024-05-01T10:00:00.000Z
constexpr const char* kPassword = "correct horse \xc3\xa8 ";

std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9) * 7 + 3);
  return bytes;
}

std::size_t base64_chars(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The members of a .vault in their written order, as the frozen vaults hold them.
std::vector<std::string> frozen_member_order() {
  std::ifstream in(std::string(VELMORA_FROZEN_VAULTS) + "/aes-128.vault", std::ios::binary);
  const ordered_json document = ordered_json::parse(in);
  std::vector<std::string> names;
  for (auto member = document.begin(); member != document.end(); ++member) names.push_back(member.key());
  return names;
}

class SealOpenTest : public ::testing::Test {
 protected:
  SealRequest seal_request(const std::string& content, int key_length = 256) {
    folder_.write("file.bin", content);
    SealRequest request;
    request.source_path = folder_.file("file.bin");
    request.target_path = folder_.file("file.bin.vault");
    request.password = kPassword;
    request.key_length = key_length;
    request.file_name = "file.bin";
    return request;
  }
  OpenRequest open_request(const std::string& password = kPassword) {
    OpenRequest request;
    request.vault_path = folder_.file("file.bin.vault");
    request.target_path = folder_.file("out.bin");
    request.password = password;
    request.now_ms = kNow;
    return request;
  }
  // Seals `content` into file.bin.vault; returns the document's text.
  std::string sealed_text(const std::string& content, int key_length = 256) {
    auto sealed = seal_file(seal_request(content, key_length));
    EXPECT_TRUE(sealed.ok()) << (sealed.ok() ? "" : sealed.error().detail);
    return folder_.read("file.bin.vault");
  }
  void expect_names(const std::vector<std::string>& names) { EXPECT_EQ(folder_.names(), names); }

  TestFolder folder_;
};

TEST_F(SealOpenTest, RoundTripsAtEveryKeyLengthAroundEveryPieceBoundary) {
  JobControl control;
  control.piece_bytes = std::size_t{3} * 1024;
  const std::size_t p = control.piece_bytes;
  // Sealing reads the file in pieces of p bytes; opening reads the ciphertext
  // in pieces of p characters, which hold 3p/4 bytes, the tag's 16 included.
  const std::size_t open_edge = 2 * p * 3 / 4 - kTagBytes;
  const std::vector<std::size_t> sizes = {0,
                                          1,
                                          2,
                                          3,
                                          15,
                                          16,
                                          17,
                                          p - 1,
                                          p,
                                          p + 1,
                                          2 * p - 1,
                                          2 * p,
                                          2 * p + 1,
                                          open_edge - 3,
                                          open_edge - 1,
                                          open_edge,
                                          open_edge + 1,
                                          open_edge + 3};
  // What a fresh seal of file.bin writes for each member, in the members'
  // written order, which the frozen vaults hold.
  const std::map<std::string, std::string> value_forms = {
      {"version", "1"},
      {"format", R"("velmora-web")"},
      {"algorithm", R"("AES-GCM")"},
      {"keyLength", "(?:128|192|256)"},
      {"id", R"("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")"},
      {"fileName", R"("file\.bin")"},
      {"mimeType", R"("application/octet-stream")"},
      {"size", R"(\d+)"},
      {"createdAt", R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")"},
      {"expiresAt", "null"},
      {"maxOpens", "0"},
      {"openCount", "0"},
      {"salt", R"("[A-Za-z0-9+/]{22}==")"},
      {"iv", R"("[A-Za-z0-9+/]{16}")"},
      {"ciphertext", R"("[A-Za-z0-9+/]*=?=?")"},
  };
  std::string form;
  for (const std::string& member : frozen_member_order()) {
    ASSERT_TRUE(value_forms.contains(member)) << "no expected value for the member " << member;
    form += (form.empty() ? "" : ",") + ("\"" + member + "\":") + value_forms.at(member);
  }
  const std::regex whole("^\\{" + form + "\\}$");
  for (int bits : {128, 192, 256}) {
    for (std::size_t size : sizes) {
      const std::string label = std::to_string(bits) + " bits, " + std::to_string(size) + " bytes";
      const std::string content = pattern(size);
      auto sealed = seal_file(seal_request(content, bits), control);
      ASSERT_TRUE(sealed.ok()) << label << ": " << sealed.error().detail;
      const std::string text = folder_.read("file.bin.vault");
      ASSERT_TRUE(std::regex_match(text, whole)) << label << ": " << text.substr(0, 400);
      const auto document = ordered_json::parse(text);
      const std::string ciphertext = document.at("ciphertext");
      EXPECT_EQ(document.at("keyLength"), bits) << label;
      EXPECT_EQ(document.at("size"), size) << label;
      EXPECT_EQ(ciphertext.size(), base64_chars(size + kTagBytes)) << label;

      auto opened = open_vault(open_request(), control);
      ASSERT_TRUE(opened.ok()) << label << ": " << opened.error().detail;
      EXPECT_EQ(opened.value().size, size) << label;
      EXPECT_TRUE(folder_.read("out.bin") == content) << label;
      EXPECT_EQ(opened.value().members, sealed.value().members) << label;
      // The span the sealer reports is the Base64 between the quotes, as a scan finds it.
      const StringSpan span = sealed.value().ciphertext;
      EXPECT_EQ(text.substr(span.begin, span.end - span.begin), ciphertext) << label;
      EXPECT_FALSE(span.escaped) << label;
      expect_names({"file.bin", "file.bin.vault", "out.bin"});
    }
  }
}

TEST_F(SealOpenTest, RoundTripsAroundTheDefaultPieceSize) {
  for (std::size_t size :
       {kDefaultPieceBytes - 1, kDefaultPieceBytes, kDefaultPieceBytes + 1, 2 * kDefaultPieceBytes + 1}) {
    const std::string content = pattern(size);
    sealed_text(content);
    auto opened = open_vault(open_request());
    ASSERT_TRUE(opened.ok()) << size << ": " << opened.error().detail;
    EXPECT_TRUE(folder_.read("out.bin") == content) << size;
  }
}

TEST_F(SealOpenTest, WritesTheRequestedMembersAndReturnsThemAsWritten) {
  SealRequest request = seal_request("hello", 192);
  request.file_name = "Relazione \"finale\" \xc3\xa8\n\xff.txt";
  request.mime_type = "text/plain";
  request.expires_at = "2024-05-02T09:00:00.000Z";
  request.max_opens = 3;
  auto sealed = seal_file(request);
  ASSERT_TRUE(sealed.ok()) << sealed.error().detail;
  const std::string text = folder_.read("file.bin.vault");
  EXPECT_NE(text.find(R"("keyLength":192,)"), std::string::npos);
  EXPECT_NE(
      text.find("\"fileName\":\"Relazione \\\"finale\\\" \xc3\xa8\\n\xef\xbf\xbd.txt\",\"mimeType\":\"text/plain\","),
      std::string::npos);
  EXPECT_NE(text.find(R"("expiresAt":"2024-05-02T09:00:00.000Z","maxOpens":3,"openCount":0,)"), std::string::npos);

  ordered_json document = ordered_json::parse(text);
  document.erase("ciphertext");
  EXPECT_EQ(sealed.value().members, document);
  EXPECT_EQ(sealed.value().members.dump(), document.dump());  // the same order

  SealRequest empty_expiry = seal_request("x");
  empty_expiry.expires_at = "";
  ASSERT_TRUE(seal_file(empty_expiry).ok());
  EXPECT_NE(folder_.read("file.bin.vault").find(R"("expiresAt":null,)"), std::string::npos);
}

TEST_F(SealOpenTest, EverySealDrawsItsOwnSaltNonceAndIdentity) {
  const auto first = ordered_json::parse(sealed_text("same"));
  const auto second = ordered_json::parse(sealed_text("same"));
  for (const char* member : {"id", "salt", "iv", "ciphertext"}) EXPECT_NE(first[member], second[member]) << member;
}

TEST_F(SealOpenTest, RefusesUnknownKeyLengths) {
  for (int bits : {64, 255, 512, -256}) {
    auto sealed = seal_file(seal_request("x", bits));
    ASSERT_FALSE(sealed.ok()) << bits;
    EXPECT_EQ(sealed.error().failure, Failure::kBadRequest);
  }
  expect_names({"file.bin"});
  ASSERT_TRUE(seal_file(seal_request("x", 0)).ok());
  EXPECT_NE(folder_.read("file.bin.vault").find(R"("keyLength":256,)"), std::string::npos);
}

// A refused open leaves an existing target as it was and no other file.
TEST_F(SealOpenTest, RefusalsLeaveNoOutputAndNoTemporaryFile) {
  const std::string content = pattern(50000);
  const std::string good = sealed_text(content);
  const auto doc = ordered_json::parse(good);
  const std::string cipher = doc["ciphertext"];
  const auto with_ciphertext = [&](const std::string& text) {
    ordered_json changed = doc;
    changed["ciphertext"] = text;
    return changed.dump();
  };
  const auto flipped = [&](std::size_t byte_from_end) {
    auto bytes = *decode_base64(cipher);
    bytes[bytes.size() - 1 - byte_from_end] ^= 0x01;
    return with_ciphertext(encode_base64(bytes));
  };
  struct Case {
    std::string name;
    std::string vault;
    std::string password;
    Failure failure;
  };
  const std::vector<Case> cases = {
      {"wrong password", good, "correct horse \xc3\xa8", Failure::kWrongPassword},
      {"flipped tag byte", flipped(0), kPassword, Failure::kWrongPassword},
      {"flipped first tag byte", flipped(15), kPassword, Failure::kWrongPassword},
      {"flipped byte of the file", flipped(40000), kPassword, Failure::kWrongPassword},
      {"ciphertext shorter than a tag", with_ciphertext("QUJD"), kPassword, Failure::kWrongPassword},
      {"ciphertext not Base64", with_ciphertext(cipher.substr(0, 1000) + "*" + cipher.substr(1000)), kPassword,
       Failure::kWrongPassword},
      {"ciphertext cut by a group", with_ciphertext(cipher.substr(0, cipher.size() - 4)), kPassword,
       Failure::kWrongPassword},
      {"truncated in the ciphertext", good.substr(0, good.size() / 2), kPassword, Failure::kTruncated},
      {"truncated before the end", good.substr(0, good.size() - 1), kPassword, Failure::kTruncated},
      {"truncated in the head", good.substr(0, 40), kPassword, Failure::kTruncated},
      {"not JSON", "<html></html>", kPassword, Failure::kNotJson},
  };
  for (const auto& c : cases) {
    folder_.write("file.bin.vault", c.vault);
    folder_.write("out.bin", "the previous content");
    auto opened = open_vault(open_request(c.password));
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error().failure, c.failure) << c.name << ": " << opened.error().detail;
    EXPECT_EQ(folder_.read("out.bin"), "the previous content") << c.name;
    expect_names({"file.bin", "file.bin.vault", "out.bin"});
    std::filesystem::remove(folder_.file("out.bin"));
    EXPECT_FALSE(open_vault(open_request(c.password)).ok()) << c.name;
    expect_names({"file.bin", "file.bin.vault"});
  }
}

TEST_F(SealOpenTest, CancelledJobsLeaveNothingBehind) {
  const std::string content = pattern(200000);
  std::atomic<bool> cancel{false};
  JobControl control;
  control.piece_bytes = 4096;
  control.cancel = &cancel;
  int pieces = 0;
  control.on_progress = [&](const Progress& progress) {
    if (progress.stage == Stage::kWriting && progress.done > 0 && ++pieces == 3) cancel = true;
  };
  auto sealed = seal_file(seal_request(content), control);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error().failure, Failure::kCancelled);
  expect_names({"file.bin"});

  sealed_text(content);
  cancel = false;
  pieces = 0;
  auto opened = open_vault(open_request(), control);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().failure, Failure::kCancelled);
  expect_names({"file.bin", "file.bin.vault"});

  // Cancelled while the document is still being read, before any key.
  cancel = false;
  control.on_progress = [&](const Progress& progress) {
    if (progress.stage == Stage::kReading && progress.done > 0) cancel = true;
  };
  auto early = open_vault(open_request(), control);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().failure, Failure::kCancelled);
  expect_names({"file.bin", "file.bin.vault"});
}

TEST_F(SealOpenTest, AVerifiedOpenAppearsOnlyWhenCommittedAndLeavesNothingWhenDropped) {
  const std::string content = pattern(100000);
  sealed_text(content);
  folder_.write("out.bin", "the earlier file");

  {
    auto verified = open_vault_verified(open_request());
    ASSERT_TRUE(verified.ok()) << verified.error().detail;
    EXPECT_EQ(verified.value().opened().size, content.size());
    EXPECT_EQ(verified.value().opened().members["fileName"], "file.bin");
    // Verified and on disk, but without a name: the target is as it was.
    expect_names({"file.bin", "file.bin.vault", "out.bin"});
    EXPECT_EQ(folder_.read("out.bin"), "the earlier file");
  }
  // Dropped: no name, no open file, the target untouched.
  expect_names({"file.bin", "file.bin.vault", "out.bin"});
  EXPECT_EQ(folder_.read("out.bin"), "the earlier file");
  EXPECT_EQ(folder_.open_files(), 0);

  auto verified = open_vault_verified(open_request());
  ASSERT_TRUE(verified.ok()) << verified.error().detail;
  const auto committed = verified.value().commit();
  ASSERT_TRUE(committed.ok()) << committed.error().detail;
  EXPECT_EQ(folder_.read("out.bin"), content);
  expect_names({"file.bin", "file.bin.vault", "out.bin"});
  EXPECT_EQ(folder_.open_files(), 0);
  // A second commit has nothing left to name.
  EXPECT_FALSE(verified.value().commit().ok());

  // A wrong password verifies nothing and holds nothing open.
  auto refused = open_vault_verified(open_request("wrong"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().failure, Failure::kWrongPassword);
  EXPECT_EQ(folder_.open_files(), 0);
}

// Runs `job` in a child process and returns how the child ended.
template <class Job>
int in_child(Job job) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    job();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(SealOpenTest, AProcessKilledMidJobLeavesNoFile) {
  const std::string content = pattern(300000);
  folder_.write("file.bin", content);
  const auto kill_after_first_piece = [](JobControl& control) {
    control.piece_bytes = 4096;
    control.on_progress = [](const Progress& progress) {
      if (progress.stage == Stage::kWriting && progress.done > 0) ::raise(SIGKILL);
    };
  };
  int status = in_child([&] {
    JobControl control;
    kill_after_first_piece(control);
    (void)seal_file(seal_request(content), control);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  expect_names({"file.bin"});

  sealed_text(content);
  status = in_child([&] {
    JobControl control;
    kill_after_first_piece(control);
    (void)open_vault(open_request(), control);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  expect_names({"file.bin", "file.bin.vault"});
}

TEST_F(SealOpenTest, AWriteThatFailsLeavesNoFile) {
  const std::string content = pattern(300000);
  sealed_text(content);
  std::filesystem::remove(folder_.file("file.bin.vault"));
  // The file size limit makes the writes fail for real (EFBIG) partway.
  const auto limited = [](auto job) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(job() ? 0 : 3);
  };
  int status = in_child([&] {
    limited([&] {
      auto sealed = seal_file(seal_request(content));
      return !sealed.ok() && sealed.error().failure == Failure::kIo;
    });
  });
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_names({"file.bin"});

  sealed_text(content);
  status = in_child([&] {
    limited([&] {
      auto opened = open_vault(open_request());
      return !opened.ok() && opened.error().failure == Failure::kIo;
    });
  });
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_names({"file.bin", "file.bin.vault"});

  SealRequest nowhere = seal_request(content);
  nowhere.target_path = folder_.file("missing/file.vault");
  auto sealed = seal_file(nowhere);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error().failure, Failure::kIo);
}

// The rules and the members they need are tested before the key derivation,
// which the progress reports as its own stage.
TEST_F(SealOpenTest, TestsTheRulesBeforeDerivingAnyKey) {
  const auto doc = ordered_json::parse(sealed_text(pattern(1000)));
  struct Case {
    std::string name;
    ordered_json changes;
    std::optional<ordered_json> governing;
    Failure failure;
  };
  const std::vector<Case> cases = {
      {"foreign format", {{"format", "other"}}, std::nullopt, Failure::kNotAVault},
      {"expired", {{"expiresAt", "2024-05-01T10:00:00.000Z"}}, std::nullopt, Failure::kExpired},
      {"expired and exhausted",
       {{"expiresAt", "2024-04-01"}, {"maxOpens", 1}, {"openCount", 1}},
       std::nullopt,
       Failure::kExpired},
      {"exhausted", {{"maxOpens", 3}, {"openCount", 3}}, std::nullopt, Failure::kExhausted},
      {"exhausted in the library", ordered_json::object(),
       ordered_json{{"format", "velmora-web"}, {"maxOpens", 1}, {"openCount", 1}}, Failure::kExhausted},
      {"salt not Base64", {{"salt", "!!"}}, std::nullopt, Failure::kDamaged},
      {"salt missing", {{"salt", nullptr}}, std::nullopt, Failure::kDamaged},
      {"nonce missing", {{"iv", 12}}, std::nullopt, Failure::kDamaged},
      {"key length as text", {{"keyLength", "256"}}, std::nullopt, Failure::kDamaged},
      {"key length null", {{"keyLength", nullptr}}, std::nullopt, Failure::kDamaged},
      {"key length 512", {{"keyLength", 512}}, std::nullopt, Failure::kDamaged},
  };
  for (const auto& c : cases) {
    ordered_json changed = doc;
    for (const auto& [name, value] : c.changes.items()) changed[name] = value;
    folder_.write("file.bin.vault", changed.dump());
    std::vector<Stage> stages;
    JobControl control;
    control.on_progress = [&](const Progress& progress) { stages.push_back(progress.stage); };
    OpenRequest request = open_request();
    request.governing_record = c.governing;
    auto opened = open_vault(request, control);
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error().failure, c.failure) << c.name << ": " << opened.error().detail;
    EXPECT_EQ(std::count(stages.begin(), stages.end(), Stage::kDeriving), 0) << c.name;
    expect_names({"file.bin", "file.bin.vault"});
  }

  // The same watch sees the derivation of an open that gets that far.
  folder_.write("file.bin.vault", doc.dump());
  std::vector<Stage> stages;
  JobControl control;
  control.on_progress = [&](const Progress& progress) { stages.push_back(progress.stage); };
  EXPECT_EQ(open_vault(open_request("wrong"), control).error().failure, Failure::kWrongPassword);
  EXPECT_EQ(std::count(stages.begin(), stages.end(), Stage::kDeriving), 1);
}

// Forms the page's writer never makes but its reader takes.
TEST_F(SealOpenTest, OpensEveryFormOfTheDocumentThePageOpens) {
  const std::string content = pattern(20000);
  const auto doc = ordered_json::parse(sealed_text(content));
  const std::string cipher = doc["ciphertext"];
  std::string escaped;  // every "/" and every 50th character escaped, a few escaped line breaks
  for (std::size_t i = 0; i < cipher.size(); ++i) {
    if (cipher[i] == '/')
      escaped += "\\/";
    else if (i % 50 == 0)
      escaped += "\\u00" + std::string(1, "0123456789abcdef"[cipher[i] >> 4]) + "0123456789abcdef"[cipher[i] & 15];
    else
      escaped += cipher[i];
    if (i % 999 == 0) escaped += "\\n";
  }
  std::string spaced = cipher;
  for (std::size_t at = spaced.size(); at > 76; at -= 76) spaced.insert(at, "\r\n");
  const auto members_text = [&](const std::string& cipher_json, bool cipher_first) {
    std::string text = "\xef\xbb\xbf {\n  ";
    if (cipher_first) text += "\"ciphertext\" : " + cipher_json + ",\n  ";
    bool first = true;
    for (const auto& [name, value] : doc.items()) {
      if (name == "ciphertext") continue;
      if (!first) text += ",\n  ";
      first = false;
      text += "\"" + name + "\" : " + value.dump();
    }
    if (!cipher_first) text += ",\n  \"ciphertext\" : " + cipher_json;
    return text + "\n}\n";
  };
  ordered_json no_key_length = doc;
  no_key_length.erase("keyLength");
  ordered_json padding_dropped = doc;
  padding_dropped["ciphertext"] = cipher.substr(0, cipher.find('='));
  const std::pair<std::string, std::string> cases[] = {
      {"pretty, ciphertext first", members_text("\"" + cipher + "\"", true)},
      {"pretty, ciphertext last", members_text("\"" + cipher + "\"", false)},
      {"escapes in the ciphertext", members_text("\"" + escaped + "\"", false)},
      {"line breaks in the ciphertext", members_text(ordered_json(spaced).dump(), true)},
      {"an earlier ciphertext replaced", "{\"ciphertext\":\"QUJD\"," + doc.dump().substr(1)},
      {"no key length (256)", no_key_length.dump()},
      {"padding left out", padding_dropped.dump()},
  };
  for (const auto& [name, text] : cases) {
    folder_.write("file.bin.vault", text);
    auto opened = open_vault(open_request());
    ASSERT_TRUE(opened.ok()) << name << ": " << opened.error().detail;
    EXPECT_TRUE(folder_.read("out.bin") == content) << name;
    std::filesystem::remove(folder_.file("out.bin"));
  }
}

TEST_F(SealOpenTest, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  const mode_t old_mask = ::umask(027);
  sealed_text("abc");
  struct stat info {};
  ASSERT_EQ(::stat(folder_.file("file.bin.vault").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ::umask(old_mask);

  ::chmod(folder_.file("file.bin.vault").c_str(), 0604);
  sealed_text("abcd");
  ASSERT_EQ(::stat(folder_.file("file.bin.vault").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
}

TEST_F(SealOpenTest, TriesThePasswordsOtherFormsWhenTheTypedOneFailsTheTag) {
  constexpr const char* kComposed = "caff\xc3\xa8";     // "caffè", è as one code point
  constexpr const char* kDecomposed = "caffe\xcc\x80";  // e and a combining grave accent
  for (const auto& [sealed_with, typed] : {std::pair{kComposed, kDecomposed}, std::pair{kDecomposed, kComposed}}) {
    auto request = seal_request("espresso");
    request.password = sealed_with;
    ASSERT_TRUE(seal_file(request).ok());

    // Without the other forms the typed text is wrong, and nothing is left.
    auto plain = open_vault(open_request(typed));
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().failure, Failure::kWrongPassword);
    expect_names({"file.bin", "file.bin.vault"});

    // With them (a wrong one first), the form the vault was sealed with opens it.
    auto with_forms = open_request(typed);
    with_forms.password_forms = {"something else", sealed_with};
    int derivations = 0;
    JobControl control;
    control.on_progress = [&](const Progress& p) { derivations += p.stage == Stage::kDeriving; };
    auto opened = open_vault(with_forms, control);
    ASSERT_TRUE(opened.ok()) << opened.error().detail;
    EXPECT_EQ(derivations, 3);
    EXPECT_EQ(folder_.read("out.bin"), "espresso");
    std::filesystem::remove(folder_.file("out.bin"));
  }
  // Forms that are all wrong end as a wrong password, with no file left.
  auto wrong = open_request("nope");
  wrong.password_forms = {"nope", "still nope"};
  auto refused = open_vault(wrong);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().failure, Failure::kWrongPassword);
  expect_names({"file.bin", "file.bin.vault"});
  EXPECT_EQ(folder_.open_files(), 0);
}

}  // namespace
}  // namespace velmora::vault
