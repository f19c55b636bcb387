// Thins a job's progress reports to what a page can use: at most one per
// interval (the first always goes).
#pragma once

#include <chrono>
#include <optional>

namespace velmora::bridge {

class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressThrottle(Clock::duration gap) : gap_(gap) {}
  // Whether a report made at `now` goes out; one that does starts the next interval.
  bool admit(Clock::time_point now);

 private:
  Clock::duration gap_;
  std::optional<Clock::time_point> last_;
};

}  // namespace velmora::bridge
