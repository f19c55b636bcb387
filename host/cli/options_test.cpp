#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace velmora::cli {
namespace {

Parsed parse(std::initializer_list<const char*> args) {
  std::vector<std::string> list(args.begin(), args.end());
  return parse_options(list);
}

TEST(CliOptions, ReadsEachSubcommandsOptions) {
  const auto seal = parse({"seal", "a.txt", "-o", "b.vault", "--key-length", "128", "--expires-in", "2h", "--max-opens",
                           "3", "--password-fd", "4", "--json", "--force"});
  ASSERT_TRUE(seal.options) << static_cast<int>(seal.error->why);
  EXPECT_EQ(seal.options->verb, Verb::kSeal);
  EXPECT_EQ(seal.options->input, "a.txt");
  EXPECT_EQ(seal.options->output, "b.vault");
  EXPECT_EQ(seal.options->key_length, 128);
  EXPECT_EQ(seal.options->expires_in, "2h");
  EXPECT_EQ(seal.options->max_opens, 3u);
  EXPECT_EQ(seal.options->password_fd, 4);
  EXPECT_TRUE(seal.options->json && seal.options->force);

  const auto open = parse({"open", "--password-file", "/p", "--", "-odd.vault", "--in-app"});
  ASSERT_FALSE(open.options) << "a second file after -- is one too many";
  const auto open2 = parse({"open", "--password-file", "/p", "--in-app", "--", "-odd.vault"});
  ASSERT_TRUE(open2.options);
  EXPECT_EQ(open2.options->input, "-odd.vault");
  EXPECT_TRUE(open2.options->in_app);
  EXPECT_EQ(open2.options->password_file, "/p");

  const auto help = parse({"seal", "x", "--help"});
  ASSERT_TRUE(help.options);
  EXPECT_EQ(help.options->verb, Verb::kHelp);
  EXPECT_EQ(help.options->help_topic, "seal");
}

TEST(CliOptions, RefusesWhatCannotDescribeAJob) {
  using Why = UsageError::Why;
  const struct {
    std::initializer_list<const char*> args;
    Why why;
  } cases[] = {
      {{"encrypt", "a"}, Why::kUnknownVerb},
      {{"seal"}, Why::kMissingFile},
      {{"seal", "a", "b"}, Why::kExtraArgument},
      {{"seal", "a", "--key-length", "512"}, Why::kBadValue},
      {{"seal", "a", "--key-length"}, Why::kMissingValue},
      {{"seal", "a", "--max-opens", "-1"}, Why::kBadValue},
      {{"seal", "a", "--max-opens", "9007199254740993"}, Why::kBadValue},
      {{"seal", "a", "--password-fd", "x"}, Why::kBadValue},
      {{"seal", "a", "--password", "secret"}, Why::kUnknownOption},  // never from an argument
      {{"seal", "a", "--expires-in", "1h", "--expires-at", "2030-01-01T00:00"}, Why::kConflict},
      {{"seal", "a", "--password-fd", "3", "--password-file", "f"}, Why::kConflict},
      {{"open", "a.vault", "--key-length", "128"}, Why::kUnknownOption},
      {{"info", "a.vault", "--password-fd", "0"}, Why::kUnknownOption},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    ASSERT_TRUE(parsed.error) << *c.args.begin();
    EXPECT_EQ(parsed.error->why, c.why) << *(c.args.begin() + 1);
  }
}

TEST(CliOptions, Durations) {
  const struct {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"90m", 90 * 60'000},   {"2h", 2 * 3'600'000}, {"1h30m", 90 * 60'000}, {"1d", 86'400'000},
      {"45s", 45'000},        {"", std::nullopt},    {"2", std::nullopt},    {"m", std::nullopt},
      {"1m1h", std::nullopt}, {"-1h", std::nullopt}, {"1.5h", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_duration(c.text), c.ms) << c.text;
}

TEST(CliOptions, MomentsAreRealDatesInTheirZone) {
  EXPECT_EQ(parse_moment_text("2027-01-04T18:30Z"), 1799087400000);
  EXPECT_EQ(parse_moment_text("2027-01-04 19:30:00+01:00"), 1799087400000);
  EXPECT_EQ(parse_moment_text("2027-01-04T18:00-00:30"), 1799087400000);
  ::setenv("TZ", "Europe/Rome", 1);
  ::tzset();
  EXPECT_EQ(parse_moment_text("2027-01-04T19:30"), 1799087400000);  // local: UTC+1 in winter
  EXPECT_EQ(parse_moment_text("2027-07-04T20:30"), 1814725800000);  // local: UTC+2 in summer
  for (const char* bad : {"2027-02-30T10:00", "2027-13-01T10:00", "2027-01-04T24:00", "2027-01-04", "tomorrow",
                          "2027-01-04T10:00+25:00"}) {
    EXPECT_FALSE(parse_moment_text(bad)) << bad;
  }
}

TEST(CliOptions, AnExpiryIsWithinTheNextDay) {
  const std::int64_t now = 1799087400000;
  Options o;
  o.expires_in = "24h";
  EXPECT_EQ(expiry_from(o, now).moment, now + kMaxExpiryMs);
  o.expires_in = "24h1s";
  EXPECT_EQ(expiry_from(o, now).refusal, Expiry::Refusal::kTooFar);
  o.expires_in = "0m";
  EXPECT_EQ(expiry_from(o, now).refusal, Expiry::Refusal::kPast);
  o.expires_in.reset();
  o.expires_at = "2027-01-04T18:29Z";
  EXPECT_EQ(expiry_from(o, now).refusal, Expiry::Refusal::kPast);
  o.expires_at = "soon";
  EXPECT_EQ(expiry_from(o, now).refusal, Expiry::Refusal::kUnreadable);
  o.expires_at.reset();
  EXPECT_FALSE(expiry_from(o, now).moment);
  EXPECT_EQ(expiry_from(o, now).refusal, Expiry::Refusal::kNone);
}

}  // namespace
}  // namespace velmora::cli
