#include "bridge/close_request.h"

namespace velmora::bridge {

CloseRequests::Step CloseRequests::requested() {
  if (asking_) {
    asking_ = false;
    return Step::kClose;
  }
  asking_ = true;
  return Step::kAskPage;
}

CloseRequests::Step CloseRequests::answered(const bool* may_close) {
  if (!asking_) return Step::kKeep;  // already settled (closed, or timed out)
  asking_ = false;
  return may_close && !*may_close ? Step::kKeep : Step::kClose;
}

CloseRequests::Step CloseRequests::timed_out() {
  if (!asking_) return Step::kKeep;
  asking_ = false;
  return Step::kClose;
}

}  // namespace velmora::bridge
