/*
 * Checks the Number() conversions, the timestamp reader and the timestamp writer against tables of
 * literal expected values. Each test walks its table and puts the input into the failure message,
 * so one bad row is reported without stopping the rest. Moments without an offset depend on the
 * process's time zone, so the test that reads them pins TZ through a scoped guard. The writer's
 * test also feeds its output back to the reader, which ties the two directions together.
 */
#include "vault/js_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace velmora::vault {
namespace {

using nlohmann::ordered_json;

// Expected values are what Node prints for Number(...) of the same value.
TEST(JsValuesTest, NumberOfTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The radix rows pin how digits are regrouped: "0o17" gives the bits 001111, padded to 00001111,
  // so strtod gets 0x0f, which is 15. "-0x10" is NaN because a sign hides the prefix and the
  // decimal grammar then stops at the x.
  const std::pair<std::string, double> cases[] = {
      {"", 0},
      {" 12 ", 12},
      {"0x10", 16},
      {"-0x10", nan},
      {"1e3", 1000},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"+Infinity", inf},
      {"infinity", nan},
      {"inf", nan},
      {"1.", 1},
      {".5", 0.5},
      {".", nan},
      {"1e", nan},
      {"0b101", 5},
      {"0o17", 15},
      {"0o8", nan},
      {"1_000", nan},
      {"\xc2\xa0"
       "12\xe3\x80\x80",
       12},
      {"\xef\xbb\xbf"
       "3",
       3},
      {"1e400", inf},
      {"+5", 5},
      {"++5", nan},
      {"0x", nan},
      {"00012", 12},
      {"1.5e+2", 150},
      {"3 opens", nan},
      {"\n\t7\r", 7},
      {"0x1fffffffffffff", 9007199254740991},
      {"-0", -0.0},
      {"1,5", nan},
      {"NaN", nan},
      {"0X1F", 31},
      {"12abc", nan},
  };
  for (const auto& [text, expected] : cases) {
    const double got = js_string_to_number(text);
    // NaN compares unequal even to itself, so EXPECT_EQ could not pass for these rows.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << "\"" << text << "\" gave " << got;
    } else {
      EXPECT_EQ(got, expected) << "\"" << text << "\"";
    }
  }
}

TEST(JsValuesTest, NumberOfJsonValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Arrays go through their joined text, which changes some verdicts: true alone is 1, but [true]
  // joins to "true" and is NaN. [null] and [[]] join to the empty text and give 0, while [1, 2]
  // becomes "1,2", which is no number.
  const std::pair<ordered_json, double> cases[] = {
      {nullptr, 0},
      {true, 1},
      {false, 0},
      {3, 3},
      {2.5, 2.5},
      {"3", 3},
      {ordered_json::array(), 0},
      {ordered_json::array({5}), 5},
      {ordered_json::array({ordered_json::array({7})}), 7},
      {ordered_json::array({nullptr}), 0},
      {ordered_json::array({" 4 "}), 4},
      {ordered_json::array({true}), nan},
      {ordered_json::array({1, 2}), nan},
      {ordered_json::array({ordered_json::array()}), 0},
      {ordered_json::object(), nan},
      {ordered_json::object({{"n", 1}}), nan},
  };
  for (const auto& [value, expected] : cases) {
    const double got = js_number(value);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << value.dump() << " gave " << got;
    } else {
      EXPECT_EQ(got, expected) << value.dump();
    }
  }
}

// Sets the process's time zone for one scope and puts the former one back. TZ is shared by the
// whole process, so the guard must outlive each conversion that depends on it. tzset() follows
// each change because localtime_r need not look at TZ again by itself.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which the destructor restores by unsetting it; a TZ set to
  // an empty text is kept apart from that.
  std::optional<std::string> saved_;
};

// Expected values are what the page's parseMoment gives in Node with TZ=America/New_York.
TEST(JsValuesTest, MomentsReadAsThePageReadsThem) {
  LocalZone zone("America/New_York");
  // The less obvious rows: "0024-02-29" passes because the month length is taken from 1924, a leap
  // year, while "0000-02-29" fails on 1900. "2024-03-10T02:30" was skipped by the clocks and takes
  // the earlier offset of -5 hours, giving 07:30Z; "2024-11-03T01:30" occurred twice and takes -4
  // hours, giving 05:30Z. "+275760-09-13" is refused even at the last valid moment, because the
  // end of that September lies past the range.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"2024-05-01T10:00:00.000Z", 1714557600000LL},
      {"2024-05-01", 1714521600000LL},
      {"2024", 1704067200000LL},
      {"2024-02", 1706745600000LL},
      {"2024T10:00Z", 1704103200000LL},
      {"2024-05T10:00Z", 1714557600000LL},
      {"2024-01-01T00:00:00.1234567Z", 1704067200123LL},
      {"2024-01-01T00:00:00.5Z", 1704067200500LL},
      {"0000-02-29", std::nullopt},
      {"0024-02-29", -61404739200000LL},
      {"0100-02-29", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-02-29", 1709164800000LL},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-01-01T24:00Z", std::nullopt},
      {"2024-01-01T23:60Z", std::nullopt},
      {"2024-01-01T23:59:60Z", std::nullopt},
      {"2024-01-01T10:00+24:00", std::nullopt},
      {"2024-01-01T10:00+05:30", 1704083400000LL},
      {"2024-01-01T10:00-05:60", std::nullopt},
      {"-000000-01-01", std::nullopt},
      {"-000001-02-29", std::nullopt},
      {"+275760-09-13T00:00:00.000Z", std::nullopt},
      {"+275760-09-13T00:00:00.001Z", std::nullopt},
      {"-271821-04-20T00:00:00.000Z", -8640000000000000LL},
      {"-271821-04-19T23:59:59.999Z", std::nullopt},
      {"2024-07-01T12:30", 1719851400000LL},
      {"2024-01-15T12:30:45", 1705339845000LL},
      {"2024-03-10T02:30", 1710055800000LL},
      {"2024-11-03T01:30", 1730611800000LL},
      {"2024-05-01 10:00", std::nullopt},
      {"2024-5-1", std::nullopt},
      {"May 1 2024", std::nullopt},
      {"2024-05-01T10:00:00.000z", std::nullopt},
      {"", std::nullopt},
      {"2024-05-01T10", std::nullopt},
      {"2024-05-01T10:00:00.Z", std::nullopt},
      {"+02024-01-01", std::nullopt},
      {std::string(100000, '9'), std::nullopt},
  };
  // The message is cut to 40 characters so that the row of 100000 digits cannot flood the log.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_moment(text), expected) << text.substr(0, 40);
}

TEST(JsValuesTest, TimestampsAsToIsoStringWritesThem) {
  // The row for -1 covers the borrow below the epoch: the remainder -1 becomes 86399999 and the
  // day drops to -1, the last millisecond of 1969.
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1714557600123LL, "2024-05-01T10:00:00.123Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000LL, "2000-02-29T00:00:00.000Z"},
      {253402300799999LL, "9999-12-31T23:59:59.999Z"},
      {253402300800000LL, "+010000-01-01T00:00:00.000Z"},
      {-62167219200001LL, "-000001-12-31T23:59:59.999Z"},
  };
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(iso_timestamp(ms), text) << ms;
    // 24 characters is the form with a four-digit year; a signed six-digit year makes 27, and
    // those rows are not read back.
    if (text.size() == 24) {
      EXPECT_EQ(parse_moment(text), ms);
    }
  }
}

}  // namespace
}  // namespace velmora::vault
