#include "bridge/body_frame.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace velmora::bridge {
namespace {

struct LengthCase {
  std::optional<std::string_view> content_length;
  std::optional<std::string_view> announced;
  std::optional<std::size_t> expected;
};

TEST(DeclaredBodyLength, TakesTheFirstHeaderThatHoldsAPlainNumberThatFits) {
  const std::string too_big = std::to_string(std::numeric_limits<std::size_t>::max()) + "0";
  const LengthCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "42", 42},
      {"7", "42", 7},
      {"", "42", 42},
      {"+7", "42", 42},
      {"-1", std::nullopt, std::nullopt},
      {" 7", std::nullopt, std::nullopt},
      {"7 ", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {too_big, "3", 3},
      {"0", std::nullopt, 0},
      {"18446744073709551615", std::nullopt, std::numeric_limits<std::size_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(declared_body_length(c.content_length, c.announced), c.expected)
        << c.content_length.value_or("(none)") << " / " << c.announced.value_or("(none)");
  }
}

TEST(BodyFrame, AsksForOneBytePastTheAnnouncedEndAndJudgesWhatCame) {
  BodyFrame frame(10);
  EXPECT_EQ(frame.next_read(4), 4u);
  EXPECT_EQ(frame.took(4), BodyFrame::Step::kMore);
  EXPECT_EQ(frame.next_read(100), 7u);  // the 6 left, and one to see the end
  EXPECT_EQ(frame.took(6), BodyFrame::Step::kMore);
  EXPECT_TRUE(frame.announced_all_in());
  EXPECT_EQ(frame.next_read(100), 1u);
  EXPECT_EQ(frame.took(0), BodyFrame::Step::kComplete);

  BodyFrame longer(3);
  EXPECT_EQ(longer.took(4), BodyFrame::Step::kTooLong);
  BodyFrame shorter(3);
  EXPECT_EQ(shorter.took(2), BodyFrame::Step::kMore);
  EXPECT_EQ(shorter.took(0), BodyFrame::Step::kEndedEarly);
  BodyFrame unannounced(std::nullopt);
  EXPECT_EQ(unannounced.next_read(5), 5u);
  EXPECT_EQ(unannounced.took(5), BodyFrame::Step::kMore);
  EXPECT_EQ(unannounced.took(0), BodyFrame::Step::kComplete);
}

TEST(BodyFrame, TheLargestAnnouncedLengthDoesNotWrapToAZeroRead) {
  BodyFrame frame(std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(frame.next_read(8), 8u);
  EXPECT_EQ(frame.took(0), BodyFrame::Step::kEndedEarly);
}

}  // namespace
}  // namespace velmora::bridge
