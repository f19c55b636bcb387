// Body framing: the announced length from the two headers, then a body read
// in pieces of any size. The reads asked for never exceed the room, always
// reach one byte past the announced end, and the verdict matches the count.
#include <algorithm>
#include <string>

#include "bridge/body_frame.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::bridge::BodyFrame;
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  velmora::fuzz::FuzzInput in(data, size);
  // Fields: Content-Length (absent when the field is "-"), the bridge's header, then
  // one byte per read: the room offered (high nibble) and the share of it delivered.
  auto content_length = in.field();
  auto announced = in.field();
  if (content_length == "-") content_length.reset();
  const std::string reads = in.text();

  const auto declared = velmora::bridge::declared_body_length(content_length, announced);
  if (declared) {
    // The number is the first header that holds one, written without its leading zeros.
    const bool first = velmora::bridge::declared_body_length(content_length, std::nullopt).has_value();
    std::string text = first ? *content_length : announced.value_or("");
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    VELMORA_FUZZ_CHECK(std::to_string(*declared) == text, whole);
  }

  // A small announced length, so the reads can reach and pass it.
  BodyFrame frame(declared ? std::optional<std::size_t>(*declared % 4096) : std::nullopt);
  for (unsigned char r : reads) {
    const std::size_t room = std::size_t{1} << (r >> 4);
    const std::size_t ask = frame.next_read(room);
    VELMORA_FUZZ_CHECK(ask >= 1 && ask <= room, whole);
    if (frame.declared()) VELMORA_FUZZ_CHECK(ask == std::min(*frame.declared() - frame.received() + 1, room), whole);
    const std::size_t got = (r & 15) == 0 ? 0 : 1 + (ask - 1) * (r & 15) / 15;
    const std::size_t before = frame.received();
    const auto step = frame.took(got);
    switch (step) {
      case BodyFrame::Step::kComplete:
        VELMORA_FUZZ_CHECK(got == 0 && (!frame.declared() || before == *frame.declared()), whole);
        return 0;
      case BodyFrame::Step::kEndedEarly:
        VELMORA_FUZZ_CHECK(got == 0 && frame.declared() && before != *frame.declared(), whole);
        return 0;
      case BodyFrame::Step::kTooLong:
        VELMORA_FUZZ_CHECK(frame.declared() && frame.received() > *frame.declared(), whole);
        return 0;
      case BodyFrame::Step::kMore:
        VELMORA_FUZZ_CHECK(got > 0 && frame.received() == before + got, whole);
        VELMORA_FUZZ_CHECK(!frame.declared() || frame.received() <= *frame.declared(), whole);
        break;
    }
  }
  return 0;
}
