#include "vault/kept_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vault/base64.h"
#include "vault/open.h"
#include "vault/seal.h"
#include "vault/test_folder.h"

namespace velmora::vault {
namespace {

using testing_support::bytes_read_by_process;
using testing_support::TestFolder;

constexpr std::int64_t kNow = 1714557600000LL;  // 2024-05-01T10:00:00.000Z
constexpr const char* kPassword = "correct horse";

std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 167 + (i >> 11) * 5 + 1);
  return bytes;
}

std::int64_t modified_ns(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

void set_modified_ns(const std::string& path, std::int64_t ns) {
  const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class KeptScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.write("file.bin", content_);
    SealRequest request;
    request.source_path = folder_.file("file.bin");
    request.target_path = vault_path();
    request.password = kPassword;
    request.file_name = "file.bin";
    request.max_opens = 3;
    auto sealed = seal_file(request);
    ASSERT_TRUE(sealed.ok()) << sealed.error().detail;
    text_ = folder_.read("file.bin.vault");
  }

  std::string vault_path() const { return folder_.file("file.bin.vault"); }
  std::shared_ptr<const KeptScan> scan() {
    auto scanned = scan_vault_file(vault_path());
    EXPECT_TRUE(scanned.ok()) << (scanned.ok() ? "" : scanned.error().detail);
    return std::make_shared<const KeptScan>(std::move(scanned).value());
  }

  struct Counted {
    Outcome<OpenedVault> outcome;
    std::uint64_t bytes_read;
  };
  Counted open(std::shared_ptr<const KeptScan> kept, const std::string& password = kPassword) {
    OpenRequest request;
    request.vault_path = vault_path();
    request.target_path = folder_.file("out.bin");
    request.password = password;
    request.now_ms = kNow;
    request.kept_scan = std::move(kept);
    const std::uint64_t before = bytes_read_by_process();
    auto outcome = open_vault(request);
    return {std::move(outcome), bytes_read_by_process() - before};
  }

  // The open read the document once (its ciphertext), or scanned it first (twice).
  bool read_once(const Counted& counted) const { return counted.bytes_read < text_.size() * 11 / 10; }
  bool read_twice(const Counted& counted) const { return counted.bytes_read > text_.size() * 19 / 10; }

  TestFolder folder_;
  const std::string content_ = pattern(3 << 20);
  std::string text_;
};

TEST_F(KeptScanTest, AnOpenOfTheScannedFileReadsOnlyItsCiphertext) {
  const auto kept = scan();
  ASSERT_TRUE(kept->file.has_value());

  const Counted scanning = open(nullptr);
  ASSERT_TRUE(scanning.outcome.ok()) << scanning.outcome.error().detail;
  EXPECT_TRUE(read_twice(scanning)) << scanning.bytes_read << " of " << text_.size();
  std::filesystem::remove(folder_.file("out.bin"));

  const Counted reusing = open(kept);
  ASSERT_TRUE(reusing.outcome.ok()) << reusing.outcome.error().detail;
  EXPECT_TRUE(read_once(reusing)) << reusing.bytes_read << " of " << text_.size();
  EXPECT_TRUE(folder_.read("out.bin") == content_);
  EXPECT_EQ(reusing.outcome.value().members, scanning.outcome.value().members);
  EXPECT_EQ(reusing.outcome.value().size, content_.size());

  // The same scan serves a second open (a retry after a mistyped password).
  std::filesystem::remove(folder_.file("out.bin"));
  const Counted mistyped = open(kept, "wrong");
  ASSERT_FALSE(mistyped.outcome.ok());
  EXPECT_EQ(mistyped.outcome.error().failure, Failure::kWrongPassword);
  EXPECT_TRUE(read_once(mistyped)) << mistyped.bytes_read;
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"file.bin", "file.bin.vault"}));
  EXPECT_EQ(folder_.open_files(), 0);
  const Counted retried = open(kept);
  ASSERT_TRUE(retried.outcome.ok()) << retried.outcome.error().detail;
  EXPECT_TRUE(read_once(retried)) << retried.bytes_read;
}

// What happens to the file between the scan and the open; `reuses` says
// whether the kept scan still describes it afterwards.
struct Change {
  std::string name;
  std::function<void(TestFolder&, const std::string& text, std::int64_t scanned_at)> apply;
  bool reuses;
  std::optional<Failure> failure;  // none: the open succeeds
};

std::string with_open_count(const std::string& text, char count) {
  std::string changed = text;
  const auto at = changed.find("\"openCount\":0");
  changed[at + 12] = count;
  return changed;
}

std::string with_tag_flipped(const std::string& text) {
  std::string changed = text;
  const auto end = changed.rfind('"');
  // The last full group before the padding holds tag bytes; swapping its first
  // character for another Base64 one changes the tag and nothing else.
  const std::size_t at = end - 6;
  changed[at] = changed[at] == 'A' ? 'B' : 'A';
  return changed;
}

TEST_F(KeptScanTest, AFileChangedAfterTheScanIsScannedAgainOrFailsItsTag) {
  const std::vector<Change> changes = {
      {"untouched", [](TestFolder&, const std::string&, std::int64_t) {}, true, std::nullopt},
      {"a member rewritten in place, same size, modification time put back",
       [](TestFolder& folder, const std::string& text, std::int64_t scanned_at) {
         folder.write("file.bin.vault", with_open_count(text, '3'));
         set_modified_ns(folder.file("file.bin.vault"), scanned_at);
       },
       false, Failure::kExhausted},
      {"replaced by another file of the same size",
       [](TestFolder& folder, const std::string& text, std::int64_t scanned_at) {
         folder.write("other.vault", with_open_count(text, '3'));
         set_modified_ns(folder.file("other.vault"), scanned_at);
         std::filesystem::rename(folder.file("other.vault"), folder.file("file.bin.vault"));
       },
       false, Failure::kExhausted},
      {"touched",
       [](TestFolder& folder, const std::string&, std::int64_t scanned_at) {
         set_modified_ns(folder.file("file.bin.vault"), scanned_at + 1000000000);
       },
       false, std::nullopt},
      {"truncated",
       [](TestFolder& folder, const std::string& text, std::int64_t) {
         folder.write("file.bin.vault", text.substr(0, text.size() / 2));
       },
       false, Failure::kTruncated},
      {"tag flipped in place, modification time put back",
       [](TestFolder& folder, const std::string& text, std::int64_t scanned_at) {
         folder.write("file.bin.vault", with_tag_flipped(text));
         set_modified_ns(folder.file("file.bin.vault"), scanned_at);
       },
       true, Failure::kWrongPassword},
      {"tag flipped in place",
       [](TestFolder& folder, const std::string& text, std::int64_t scanned_at) {
         folder.write("file.bin.vault", with_tag_flipped(text));
         set_modified_ns(folder.file("file.bin.vault"), scanned_at + 1);
       },
       false, Failure::kWrongPassword},
  };
  for (const auto& change : changes) {
    folder_.write("file.bin.vault", text_);
    const auto kept = scan();
    ASSERT_TRUE(kept->file.has_value()) << change.name;
    change.apply(folder_, text_, kept->file->modified_ns);

    // Scanned again: at least the whole file as it is now was read.
    const std::uint64_t now_size = std::filesystem::file_size(vault_path());
    const Counted counted = open(kept);
    EXPECT_TRUE(change.reuses ? read_once(counted) : counted.bytes_read >= now_size)
        << change.name << ": " << counted.bytes_read << " of " << now_size;
    if (change.failure) {
      ASSERT_FALSE(counted.outcome.ok()) << change.name;
      EXPECT_EQ(counted.outcome.error().failure, *change.failure)
          << change.name << ": " << counted.outcome.error().detail;
      EXPECT_EQ(folder_.names(), (std::vector<std::string>{"file.bin", "file.bin.vault"})) << change.name;
    } else {
      ASSERT_TRUE(counted.outcome.ok()) << change.name << ": " << counted.outcome.error().detail;
      EXPECT_TRUE(folder_.read("out.bin") == content_) << change.name;
      std::filesystem::remove(folder_.file("out.bin"));
    }
    EXPECT_EQ(folder_.open_files(), 0) << change.name;
  }
}

TEST_F(KeptScanTest, AFileThatChangesWhileItIsScannedIsNotKept) {
  std::atomic<bool> touched{false};
  JobControl control;
  control.piece_bytes = 64 << 10;
  control.on_progress = [&](const Progress& progress) {
    if (progress.stage == Stage::kReading && progress.done > 0 && !touched.exchange(true)) {
      set_modified_ns(vault_path(), modified_ns(vault_path()) + 1000000000);
    }
  };
  auto scanned = scan_vault_file(vault_path(), control);
  ASSERT_TRUE(scanned.ok()) << scanned.error().detail;
  ASSERT_TRUE(touched);
  EXPECT_FALSE(scanned.value().file.has_value());
  EXPECT_EQ(scanned.value().vault.members["fileName"], "file.bin");

  const Counted counted = open(std::make_shared<const KeptScan>(std::move(scanned).value()));
  ASSERT_TRUE(counted.outcome.ok()) << counted.outcome.error().detail;
  EXPECT_TRUE(read_twice(counted)) << counted.bytes_read;
}

TEST_F(KeptScanTest, ScanRefusalsAreTheScannersOwn) {
  folder_.write("file.bin.vault", text_.substr(0, 100));
  auto truncated = scan_vault_file(vault_path());
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().failure, Failure::kTruncated);
  auto missing = scan_vault_file(folder_.file("missing.vault"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().failure, Failure::kIo);
}

}  // namespace
}  // namespace velmora::vault
