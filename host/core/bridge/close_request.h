// A window asked to close by the desktop (its close button, Alt+F4): the
// page is asked first, since a job it runs would be cut off, and closes the
// window itself once the user confirms. The host does not wait for a page
// that cannot answer: no answer, a page without the question, or the user
// asking a second time while the first question is unanswered closes at once.
#pragma once

namespace velmora::bridge {

class CloseRequests {
 public:
  enum class Step {
    kAskPage,  // ask the page whether it may close; keep the window meanwhile
    kClose,    // close now
    kKeep,     // keep the window: the page has taken the question to the user
  };

  // The desktop asks to close the window.
  Step requested();
  // The page's answer to the last question: true (close), false (it asks
  // the user), or nothing (it could not say).
  Step answered(const bool* may_close);
  // The question has gone unanswered for too long.
  Step timed_out();

  bool asking() const { return asking_; }

 private:
  bool asking_ = false;
};

}  // namespace velmora::bridge
