#include "bridge/close_request.h"

#include <gtest/gtest.h>

namespace velmora::bridge {
namespace {

using Step = CloseRequests::Step;

TEST(CloseRequestsTest, ThePageDecides) {
  const bool yes = true;
  const bool no = false;
  struct Case {
    const char* what;
    const bool* answer;
    Step expected;
  } cases[] = {
      {"no job runs", &yes, Step::kClose},
      {"a job runs: the page asks the user", &no, Step::kKeep},
      {"the page cannot say (not ours, no question, script failed)", nullptr, Step::kClose},
  };
  for (const auto& c : cases) {
    CloseRequests requests;
    EXPECT_EQ(requests.requested(), Step::kAskPage) << c.what;
    EXPECT_TRUE(requests.asking()) << c.what;
    EXPECT_EQ(requests.answered(c.answer), c.expected) << c.what;
    EXPECT_FALSE(requests.asking()) << c.what;
  }
}

TEST(CloseRequestsTest, AskingAgainWhileUnansweredCloses) {
  CloseRequests requests;
  ASSERT_EQ(requests.requested(), Step::kAskPage);
  EXPECT_EQ(requests.requested(), Step::kClose);
  // The late answer changes nothing.
  const bool yes = true;
  EXPECT_EQ(requests.answered(&yes), Step::kKeep);
}

TEST(CloseRequestsTest, AfterThePageTookTheQuestionANewRequestAsksAgain) {
  CloseRequests requests;
  const bool no = false;
  ASSERT_EQ(requests.requested(), Step::kAskPage);
  ASSERT_EQ(requests.answered(&no), Step::kKeep);
  EXPECT_EQ(requests.requested(), Step::kAskPage);
}

TEST(CloseRequestsTest, AnUnansweredQuestionTimesOutIntoClosing) {
  CloseRequests requests;
  ASSERT_EQ(requests.requested(), Step::kAskPage);
  EXPECT_EQ(requests.timed_out(), Step::kClose);
  EXPECT_EQ(requests.timed_out(), Step::kKeep);
  const bool no = false;
  EXPECT_EQ(requests.answered(&no), Step::kKeep);
}

}  // namespace
}  // namespace velmora::bridge
