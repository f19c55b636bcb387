/*
 * Tests the path of a page call through answer_page_call with a real router and key but a fake
 * window and fake bodies. The fixture records which form of an operation ran, what it was given,
 * the replies, and how often a body was opened. Bodies come in two paces, so the reader is tried
 * both when a read completes at once and when the test delivers it later. Many tests loop over
 * cases and clear the records they check in between.
 */
#include "bridge/page_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/test_doubles.h"

namespace velmora::bridge {
namespace {

using testing::FakeBody;
using testing::FakeWindow;
using Pace = FakeBody::Pace;

// A throw while building this fails the test binary at start, which is fine for a test.
const CallKey kKey = CallKey::from_bytes({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});  // NOLINT(cert-err58-cpp)

std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// "dialog.message" has a buffered form only; "fs.write_file" has both forms.
// Each records what it was given and answers which form ran.
class PageCallTest : public ::testing::Test {
 protected:
  // Keeps the unread stream along with the call, so a test can look at both after the answer.
  struct Streamed {
    Invocation call;
    StreamedBody body;
  };

  void SetUp() override {
    // Both operations share this handler, so a test that needs to know which one ran must look at
    // the recorded command.
    const auto buffered = [this](Invocation call, const Responder& respond) {
      buffered_.push_back(std::move(call));
      respond(Reply::value("buffered"));
    };
    router_.add_operation("dialog.message", buffered);
    router_.add_operation("fs.write_file", buffered, [this](Invocation call, StreamedBody body, const Responder& r) {
      streamed_.push_back({std::move(call), std::move(body)});
      r(Reply::value("streamed"));
    });
  }

  // A POST from the window's page with the right key; `body` may be null.
  PageCall call(std::string operation, const std::shared_ptr<FakeBody>& body = nullptr,
                std::map<std::string, std::string, std::less<>> headers = {}) {
    // emplace leaves an existing entry alone, so a key or origin passed in by a test would win
    // over these defaults.
    headers.emplace("velmora-call-key", kKey.page_form());
    headers.emplace("origin", "velmora://app");
    // The opener counts its calls even when it hands back null, so a call without a body still
    // raises the count by one.
    return PageCall{"POST", std::move(operation), std::move(headers), window_, [this, body] {
                      ++bodies_opened_;
                      return std::shared_ptr<BodyStream>(body);
                    }};
  }

  void answer(const PageCall& page_call) {
    // Replies are appended rather than overwritten, so a second answer to the same call would show
    // up in the count.
    answer_page_call(router_, kKey, page_call, [this](const Reply& reply) { replies_.push_back(reply); });
  }

  CommandRouter router_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::vector<Invocation> buffered_;
  std::vector<Streamed> streamed_;
  std::vector<Reply> replies_;
  int bodies_opened_ = 0;
};

TEST_F(PageCallTest, RefusedCallsNeitherOpenTheirBodyNorRun) {
  struct Case {
    const char* name;
    std::function<void(PageCall&)> change;
    int status;
    std::string text;
  };
  // Each case spoils one thing in a call that would otherwise be accepted. A null window leaves
  // the caller's label empty, which is refused with 403 like a foreign origin.
  const Case cases[] = {
      {"GET", [](PageCall& c) { c.method = "GET"; }, 405, "calls use POST"},
      {"no key", [](PageCall& c) { c.headers.erase("velmora-call-key"); }, 401,
       "call refused: missing or wrong call key"},
      {"wrong key", [](PageCall& c) { c.headers["velmora-call-key"] = std::string(32, '0'); }, 401,
       "call refused: missing or wrong call key"},
      {"unknown operation", [](PageCall& c) { c.operation = "fs.remove"; }, 404, "Command fs.remove not found"},
      {"window of another page", [](PageCall& c) { c.window = nullptr; }, 403,
       "Command fs.write_file not allowed by ACL"},
      {"foreign origin", [](PageCall& c) { c.headers["origin"] = "https://example.org"; }, 403,
       "Command fs.write_file not allowed by ACL"},
  };
  for (const auto& c : cases) {
    // Only the replies are cleared. The opened count and the two lists of runs build up over all
    // cases, so the checks after the loop cover every refusal.
    replies_.clear();
    auto body = std::make_shared<FakeBody>("bytes", Pace::kAtOnce);
    auto page_call = call("fs.write_file", body);
    c.change(page_call);
    answer(page_call);
    // Asserted rather than expected, because the next lines read the first element.
    ASSERT_EQ(replies_.size(), 1U) << c.name;
    EXPECT_EQ(replies_[0].status, c.status) << c.name;
    EXPECT_EQ(replies_[0].body, c.text) << c.name;
  }
  EXPECT_EQ(bodies_opened_, 0);
  EXPECT_TRUE(buffered_.empty());
  EXPECT_TRUE(streamed_.empty());
}

TEST_F(PageCallTest, JsonBodyBecomesTheArgumentsWhateverItsPace) {
  for (const Pace pace : {Pace::kAtOnce, Pace::kWhenDelivered}) {
    buffered_.clear();
    replies_.clear();
    auto body = std::make_shared<FakeBody>(R"({"message":"hi","title":"t"})", pace, 7);
    answer(call("fs.write_file", body, {{"content-type", "application/json"}}));
    // Delivers the outstanding reads one by one until deliver() returns false.
    while (body->deliver()) {
    }
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].body, "\"buffered\"");  // a JSON body never goes to the streamed form
    ASSERT_EQ(buffered_.size(), 1U);
    EXPECT_EQ(buffered_[0].args, (nlohmann::json{{"message", "hi"}, {"title", "t"}}));
    EXPECT_FALSE(buffered_[0].raw);
    // The bytes are cleared once they have been parsed, so the operation sees the arguments only.
    EXPECT_TRUE(buffered_[0].bytes.empty());
    EXPECT_EQ(buffered_[0].window, window_);
  }
}

TEST_F(PageCallTest, ArgumentsOfACallWithoutABody) {
  answer(call("dialog.message", nullptr, {{"content-type", "application/json"}}));
  ASSERT_EQ(buffered_.size(), 1U);
  // A JSON call with no body gets an empty object, not null.
  EXPECT_EQ(buffered_[0].args, nlohmann::json::object());
  // The opener was asked once and returned null, which is how the missing body was noticed.
  EXPECT_EQ(bodies_opened_, 1);
}

TEST_F(PageCallTest, JsonThatDoesNotParseIsRefusedWithoutRunning) {
  // The text breaks off after the colon, so parsing fails. The charset suffix shows that the
  // content type is matched by its start.
  answer(call("dialog.message", std::make_shared<FakeBody>("{\"message\":", Pace::kAtOnce),
              {{"content-type", "application/json; charset=utf-8"}}));
  ASSERT_EQ(replies_.size(), 1U);
  EXPECT_EQ(replies_[0].status, 400);
  EXPECT_EQ(replies_[0].body, "the call's arguments are not valid JSON");
  EXPECT_TRUE(buffered_.empty());
}

TEST_F(PageCallTest, RawBodyIsReadIntoMemoryForAnOperationWithoutAStreamedForm) {
  // Larger than the first piece the reader asks for, in small reads, with no declared length.
  std::string bytes(std::size_t{300} * 1024, 'x');
  // Marks both ends, so bytes that were lost or shifted between pieces would show in the
  // comparison. The body has 307,200 bytes, which at 50,000 a read takes at least seven reads.
  bytes[0] = 'a';
  bytes.back() = 'z';
  for (const Pace pace : {Pace::kAtOnce, Pace::kWhenDelivered}) {
    buffered_.clear();
    auto body = std::make_shared<FakeBody>(bytes, pace, 50'000);
    // The operation name is sent encoded and arrives decoded, while the `path` header is passed on
    // still encoded: only the name is decoded on the way.
    answer(call("dialog%2Emessage", body,
                {{"content-type", "application/octet-stream"}, {"path", "%2Ftmp%2Fa"}, {"x-other", "kept"}}));
    while (body->deliver()) {
    }
    ASSERT_EQ(buffered_.size(), 1U);
    const auto& got = buffered_[0];
    EXPECT_EQ(got.command, "dialog.message");
    EXPECT_TRUE(got.raw);
    EXPECT_EQ(text_of(got.bytes), bytes);
    EXPECT_EQ(got.header("path"), "%2Ftmp%2Fa");
    EXPECT_EQ(got.header("x-other"), "kept");
    EXPECT_EQ(got.header("velmora-call-key"), std::nullopt);  // the key goes no further than the check
  }
}

TEST_F(PageCallTest, RawBodyGoesUnreadToTheStreamedForm) {
  auto body = std::make_shared<FakeBody>("0123456789", Pace::kWhenDelivered);
  // No content type is given, so the body counts as raw and may go to the streamed form.
  answer(call("fs.write_file", body, {{"velmora-body-length", "10"}, {"path", "p"}}));
  ASSERT_EQ(streamed_.size(), 1U);
  // Not one read has happened, so the operation itself decides when reading starts.
  EXPECT_EQ(body->reads(), 0);
  EXPECT_EQ(streamed_[0].body.stream, body);
  // The announced length travels beside the stream, and its header is removed from the call, as
  // checked below.
  EXPECT_EQ(streamed_[0].body.declared, 10U);
  EXPECT_TRUE(streamed_[0].call.raw);
  EXPECT_EQ(streamed_[0].call.header("path"), "p");
  EXPECT_EQ(streamed_[0].call.header("velmora-body-length"), std::nullopt);
  EXPECT_TRUE(buffered_.empty());
}

TEST_F(PageCallTest, ACallWithoutABodyRunsTheBufferedForm) {
  // This operation has a streamed form too, but without a body there is nothing to stream, so the
  // buffered form runs with empty bytes.
  answer(call("fs.write_file", nullptr, {{"content-type", "application/octet-stream"}}));
  ASSERT_EQ(buffered_.size(), 1U);
  EXPECT_TRUE(buffered_[0].raw);
  EXPECT_TRUE(buffered_[0].bytes.empty());
  EXPECT_TRUE(streamed_.empty());
}

TEST_F(PageCallTest, ABodyThatDisagreesWithItsDeclaredLengthOrFailsIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    std::map<std::string, std::string, std::less<>> headers;
    std::optional<std::pair<std::size_t, std::string>> error_at;
    std::string text;
  };
  // Five bytes against six announced end early, and seven against six are too long. In the third
  // case the six bytes agree with one header but not with Content-Length, which says five, so the
  // error shows that Content-Length takes precedence. The last case announces nothing, and the
  // stream's own error text is passed through.
  const Case cases[] = {
      {"shorter", "12345", {{"velmora-body-length", "6"}}, {}, "reading the call failed: the body ended early"},
      {"longer",
       "1234567",
       {{"velmora-body-length", "6"}},
       {},
       "reading the call failed: the body is longer than declared"},
      {"Content-Length first",
       "123456",
       {{"content-length", "5"}, {"velmora-body-length", "6"}},
       {},
       "reading the call failed: the body is longer than declared"},
      {"read error",
       "123456",
       {},
       std::make_pair(std::size_t{3}, std::string("connection reset")),
       "reading the call failed: connection reset"},
  };
  for (const auto& c : cases) {
    replies_.clear();
    auto body = std::make_shared<FakeBody>(c.bytes, Pace::kAtOnce, 2);
    // Has to be set before the call is answered, because at this pace the reads run inside
    // answer().
    if (c.error_at) body->fail_at(c.error_at->first, c.error_at->second);
    answer(call("dialog.message", body, c.headers));
    ASSERT_EQ(replies_.size(), 1U) << c.name;
    EXPECT_EQ(replies_[0].status, 400) << c.name;
    EXPECT_EQ(replies_[0].body, c.text) << c.name;
  }
  // Never cleared in the loop, so this holds for every case: a body that failed runs nothing.
  EXPECT_TRUE(buffered_.empty());
}

TEST_F(PageCallTest, MalformedDeclaredLengthsAreIgnored) {
  // Had "12a" been taken as 12, the three-byte body would have been refused for ending early. That
  // it runs with all its bytes shows the header was passed over.
  for (const char* length : {"", "12a", "-5", "99999999999999999999999"}) {
    buffered_.clear();
    answer(call("dialog.message", std::make_shared<FakeBody>("abc", Pace::kAtOnce), {{"velmora-body-length", length}}));
    ASSERT_EQ(buffered_.size(), 1U) << length;
    EXPECT_EQ(text_of(buffered_[0].bytes), "abc") << length;
  }
}

TEST_F(PageCallTest, AWindowThatClosedWhileItsBodyArrivedHearsNothingRun) {
  auto body = std::make_shared<FakeBody>("abc", Pace::kWhenDelivered);
  // Returns with the read still outstanding, so the call has already been authorised with an open
  // window.
  answer(call("dialog.message", body));
  // Closing it before the delivery is the point of the test: the window is checked again once the
  // body is complete, and that second check gives the 410.
  window_->alive_ = false;
  while (body->deliver()) {
  }
  ASSERT_EQ(replies_.size(), 1U);
  EXPECT_EQ(replies_[0].status, 410);
  EXPECT_EQ(replies_[0].body, "the calling window is gone");
  EXPECT_TRUE(buffered_.empty());
}

TEST_F(PageCallTest, AnOperationThatThrowsAnswersWithItsText) {
  // Both forms throw, each with its own text, so the replies tell which one ran.
  router_.add_operation(
      "dialog.save", [](const Invocation&, const Responder&) { throw std::runtime_error("no dialog today"); },
      [](const Invocation&, const StreamedBody&, const Responder&) { throw std::runtime_error("no stream today"); });
  // Without a body the buffered form is chosen; the next call has a raw body and takes the
  // streamed one.
  answer(call("dialog.save", nullptr));
  answer(call("dialog.save", std::make_shared<FakeBody>("x", Pace::kAtOnce)));
  // One reply for each call: neither exception escapes the router or leaves its caller waiting.
  ASSERT_EQ(replies_.size(), 2U);
  EXPECT_EQ(replies_[0].status, 500);
  EXPECT_EQ(replies_[0].body, "no dialog today");
  EXPECT_EQ(replies_[1].status, 500);
  EXPECT_EQ(replies_[1].body, "no stream today");
}

}  // namespace
}  // namespace velmora::bridge
