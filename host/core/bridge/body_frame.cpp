#include "bridge/body_frame.h"

#include <algorithm>
#include <charconv>

namespace velmora::bridge {

std::optional<std::size_t> declared_body_length(std::optional<std::string_view> content_length,
                                                std::optional<std::string_view> announced) {
  for (const auto& text : {content_length, announced}) {
    if (!text || text->empty()) continue;
    if (!std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error == std::errc() && end == text->data() + text->size()) return value;
  }
  return std::nullopt;
}

std::size_t BodyFrame::next_read(std::size_t room) const {
  if (!declared_ || received_ > *declared_) return room;
  const std::size_t left = *declared_ - received_;
  return left < room ? left + 1 : room;
}

BodyFrame::Step BodyFrame::took(std::size_t got) {
  if (got == 0) return declared_ && received_ != *declared_ ? Step::kEndedEarly : Step::kComplete;
  received_ += got;
  if (declared_ && received_ > *declared_) return Step::kTooLong;
  return Step::kMore;
}

}  // namespace velmora::bridge
