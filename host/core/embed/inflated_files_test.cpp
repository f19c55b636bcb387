#include "embed/inflated_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace velmora::embed {
EmbeddedTable fixture_table();
}

namespace velmora::embed {
namespace {

std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::string(VELMORA_FIXTURE_TABLE_DIR) + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const SharedBytes& bytes) { return {bytes->begin(), bytes->end()}; }

TEST(InflatedFilesTest, FollowsTheServingRulesAndSharesOneCopyPerEntry) {
  InflatedFiles files(fixture_table());
  auto root = files.serve("/");
  auto direct = files.serve("/index.html");
  auto fallback = files.serve("/no/such/page");
  for (const auto* served : {&root, &direct, &fallback}) {
    ASSERT_TRUE(served->ok()) << served->error();
    EXPECT_EQ(served->value().path, "/index.html");
    EXPECT_EQ(served->value().content_type, "text/html");
  }
  EXPECT_EQ(text_of(direct.value().bytes), fixture_file("/index.html"));
  // Decompressed once: every answer for the entry holds the same bytes.
  EXPECT_EQ(root.value().bytes.get(), direct.value().bytes.get());
  EXPECT_EQ(fallback.value().bytes.get(), direct.value().bytes.get());

  auto css = files.serve("/styles.css");
  ASSERT_TRUE(css.ok()) << css.error();
  EXPECT_EQ(css.value().content_type, "text/css");
  EXPECT_EQ(text_of(css.value().bytes), fixture_file("/styles.css"));
}

TEST(InflatedFilesTest, PrefetchedEntryIsTheOneServed) {
  InflatedFiles files(fixture_table());
  files.prefetch("/index.html");
  files.prefetch("/index.html");  // a second prefetch starts nothing new
  auto served = files.serve("index.html");
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(text_of(served.value().bytes), fixture_file("/index.html"));
  EXPECT_EQ(files.serve("/").value().bytes.get(), served.value().bytes.get());
}

TEST(InflatedFilesTest, ConcurrentFirstRequestsDecompressOnce) {
  InflatedFiles files(fixture_table());
  constexpr int kThreads = 8;
  std::vector<const std::vector<unsigned char>*> seen(kThreads, nullptr);
  std::vector<std::thread> workers;
  workers.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      auto served = files.serve("/about");
      if (served) seen[i] = served.value().bytes.get();
    });
  }
  for (auto& w : workers) w.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto* bytes : seen) EXPECT_EQ(bytes, seen[0]);
}

TEST(InflatedFilesTest, DamagedEntryStaysAnError) {
  const auto table = fixture_table();
  std::vector<EmbeddedFile> damaged(table.begin(), table.end());
  for (auto& f : damaged) {
    if (f.path == "/index.html") f.original_size += 1;
  }
  InflatedFiles files{EmbeddedTable(damaged)};
  files.prefetch("/");
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto served = files.serve("/");
    ASSERT_FALSE(served.ok());
    EXPECT_EQ(served.error(), "embedded file /index.html is damaged");
  }
}

TEST(InflatedFilesTest, TableWithoutStartPageCannotFallBack) {
  static const unsigned char kEmpty[] = {0x06};  // Brotli for zero bytes
  const EmbeddedFile only[] = {{"/other.css", kEmpty, sizeof kEmpty, 0}};
  InflatedFiles files{EmbeddedTable(only)};
  files.prefetch("/index.html");
  auto served = files.serve("/missing");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "the embedded table has no /index.html");
  auto other = files.serve("/other.css");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(other.value().bytes->empty());
}

}  // namespace
}  // namespace velmora::embed
