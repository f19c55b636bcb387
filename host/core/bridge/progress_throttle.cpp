/*
 * Measures each interval from the last admitted report; refused ones don't extend it.
 */
#include "bridge/progress_throttle.h"

namespace velmora::bridge {

bool ProgressThrottle::admit(Clock::time_point now) {
  if (last_ && now - *last_ < gap_) return false;
  last_ = now;
  return true;
}

}  // namespace velmora::bridge
