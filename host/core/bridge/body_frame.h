// The framing of a call's raw body: the length the bridge announced, and
// whether what arrived matches it. fetch() withholds Content-Length from the
// scheme handler, so the bridge announces the length in its own header.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora::bridge {

inline constexpr std::string_view kBodyEndedEarly = "the body ended early";
inline constexpr std::string_view kBodyTooLong = "the body is longer than declared";

// The announced length: the first of the two headers that holds a plain
// decimal number that fits; nullopt when neither does.
std::optional<std::size_t> declared_body_length(std::optional<std::string_view> content_length,
                                                std::optional<std::string_view> announced);

// Counts the bytes of a body as it is read in pieces.
class BodyFrame {
 public:
  enum class Step { kMore, kComplete, kEndedEarly, kTooLong };

  explicit BodyFrame(std::optional<std::size_t> declared) : declared_(declared) {}

  // How many bytes to ask for next, into room for `room` bytes: with an
  // announced length, at most one byte past its end (a read that gets none
  // shows the body ends there).
  std::size_t next_read(std::size_t room) const;
  // The outcome of a read of `got` bytes; 0 means the body ended.
  Step took(std::size_t got);

  std::size_t received() const { return received_; }
  const std::optional<std::size_t>& declared() const { return declared_; }
  // Every announced byte is in (the read that confirms the end may be pending).
  bool announced_all_in() const { return declared_ && received_ == *declared_; }

 private:
  std::optional<std::size_t> declared_;
  std::size_t received_ = 0;
};

}  // namespace velmora::bridge
