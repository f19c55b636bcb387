/*
 * Runs requests against a fixture table and compares the inflated answers with the files on disk.
 * Further tests cover a table with no start page, damaged entries, the stored sizes and the choice
 * of content type. The fixture directory comes from the VELMORA_FIXTURE_TABLE_DIR macro.
 */
#include "embed/serving.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "embed/brotli_inflate.h"
#include "embed/content_type.h"

namespace velmora::embed {
// Declared outside the unnamed namespace below, which would give it internal linkage.
EmbeddedTable fixture_table();
}

namespace velmora::embed {
namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string, so
// it shows up as a body mismatch rather than an error here.
std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::string(VELMORA_FIXTURE_TABLE_DIR) + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// answered_by serves twice: as the expected table path and as the fixture file whose bytes are
// expected.
struct ServeCase {
  const char* request;
  const char* answered_by;
  const char* content_type;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ServeCase.
void PrintTo(const ServeCase& c, std::ostream* out) { *out << "request \"" << c.request << "\""; }

class ServingTest : public testing::TestWithParam<ServeCase> {};

TEST_P(ServingTest, AnswersWithTheRightEntryAndType) {
  const auto& c = GetParam();
  auto served = serve(fixture_table(), c.request);
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served.value().path, c.answered_by);
  EXPECT_EQ(served.value().content_type, c.content_type);
  const std::string body(served.value().bytes.begin(), served.value().bytes.end());
  EXPECT_EQ(body, fixture_file(c.answered_by));
}

// A query is not split off and ".." is not resolved: "/vault?v=123" and "/../index.html" are
// looked up literally, match nothing and end at the start page.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServingTest,
    testing::Values(ServeCase{"/", "/index.html", "text/html"}, ServeCase{"", "/index.html", "text/html"},
                    ServeCase{"/index.html", "/index.html", "text/html"},
                    ServeCase{"/styles.css", "/styles.css", "text/css"},
                    ServeCase{"/main.js", "/main.js", "text/javascript"},
                    ServeCase{"/assets/logo.svg", "/assets/logo.svg", "image/svg+xml"},
                    ServeCase{"/about", "/about.html", "text/html"},      // + ".html"
                    ServeCase{"/about/", "/about.html", "text/html"},     // one trailing "/" removed
                    ServeCase{"/docs", "/docs/index.html", "text/html"},  // + "/index.html"
                    ServeCase{"/docs/", "/docs/index.html", "text/html"},
                    ServeCase{"/with%20space.html", "/with space.html", "text/html"},  // percent-decoded
                    ServeCase{"/with%20space", "/with space.html", "text/html"},
                    ServeCase{"/%61bout.html", "/about.html", "text/html"},
                    ServeCase{"/styles.css//", "/index.html", "text/html"},  // only one "/" is removed
                    ServeCase{"/no/such/file.png", "/index.html", "text/html"},
                    ServeCase{"/vault?v=123", "/index.html", "text/html"},
                    ServeCase{"/%zz", "/index.html", "text/html"}, ServeCase{"/%ff%fe", "/index.html", "text/html"},
                    ServeCase{"/../index.html", "/index.html", "text/html"}));

// The error arises only when every candidate misses; an exact match needs no start page.
TEST(ServingTest, TableWithoutStartPageCannotFallBack) {
  static const unsigned char kEmpty[] = {0x06};  // Brotli for zero bytes
  const EmbeddedFile files[] = {{"/other.css", kEmpty, sizeof kEmpty, 0}};
  auto served = serve(EmbeddedTable(files), "/missing");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "the embedded table has no /index.html");
  // An entry of zero bytes is a successful answer with an empty body.
  auto direct = serve(EmbeddedTable(files), "/other.css");
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_TRUE(direct.value().bytes.empty());
}

TEST(ServingTest, DamagedEntryIsAnErrorNotAShortAnswer) {
  const auto table = fixture_table();
  const EmbeddedFile* index = nullptr;
  for (const auto& f : table) index = f.path == "/index.html" ? &f : index;
  ASSERT_NE(index, nullptr);
  // Changes are made to copies, so each check damages just one thing: first the stream loses its
  // last byte, then an intact stream is one byte shorter than its declared size.
  EmbeddedFile truncated = *index;
  truncated.compressed_size -= 1;
  EXPECT_FALSE(inflate(truncated).ok());
  EmbeddedFile wrong_size = *index;
  wrong_size.original_size += 1;
  EXPECT_FALSE(inflate(wrong_size).ok());
}

TEST(ServingTest, EntriesAreStoredCompressed) {
  for (const auto& file : fixture_table()) {
    // Lookup compares whole paths with candidates that start with "/", so an entry without it
    // could never be found.
    EXPECT_TRUE(file.path.starts_with("/"));
    auto bytes = inflate(file);
    ASSERT_TRUE(bytes.ok()) << file.path;
    EXPECT_EQ(bytes.value().size(), file.original_size);
  }
}

// Extensions match in either case, a dot in a folder name does not count ("/x.d/a"), and unknown
// extensions get the generic binary type.
TEST(ContentTypeTest, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html"},
      {"/A.HTML", "text/html"},
      {"/a.css", "text/css"},
      {"/a.js", "text/javascript"},
      {"/a.mjs", "text/javascript"},
      {"/a.svg", "image/svg+xml"},
      {"/a.json", "application/json"},
      {"/a.png", "image/png"},
      {"/a.woff2", "font/woff2"},
      {"/x.d/a", "application/octet-stream"},
      {"/a.unknown", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace velmora::embed
