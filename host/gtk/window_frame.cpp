#include "gtk/window_frame.h"

#include <utility>

#include "embed/page_scripts.h"
#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/toolkit.h"

namespace velmora::gtk {
namespace {

// How long the page has to say whether the window may close: a page that
// cannot answer (hung, gone) must not keep the window.
constexpr guint kCloseAnswerMs = 3000;

}  // namespace

bool WindowFrame::keep_open_on_close() {
  bool keep = true;
  guard_callback("a request to close the window", [&] {
    const auto step = close_.requested();
    if (step == bridge::CloseRequests::Step::kClose) {
      keep = false;
      return;
    }
    ask_page_to_close();
  });
  return keep;
}

void WindowFrame::ask_page_to_close() {
  struct Asked {
    std::weak_ptr<WindowFrame*> frame;
  };
  webkit_web_view_call_async_javascript_function(
      view_, embed::kCloseRequestedCall, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Asked> asked = CallbackData<Asked>::take(data);
        guard_callback("the page's answer to a close", [&] {
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          const auto frame = asked->frame.lock();
          if (!frame) return;
          const bool may_close = value && jsc_value_is_boolean(value) ? jsc_value_to_boolean(value) : true;
          const bool known = value && jsc_value_is_boolean(value);
          (*frame)->settle((*frame)->close_.answered(known ? &may_close : nullptr));
        });
      },
      CallbackData<Asked>::give(Asked{self_}));
  if (close_timeout_) g_source_remove(close_timeout_);
  close_timeout_ = g_timeout_add(
      kCloseAnswerMs,
      [](gpointer self) -> gboolean {
        guard_callback("a close the page did not answer", [&] {
          auto* frame = static_cast<WindowFrame*>(self);
          frame->close_timeout_ = 0;
          frame->settle(frame->close_.timed_out());
        });
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowFrame::settle(bridge::CloseRequests::Step step) {
  if (close_timeout_ && step != bridge::CloseRequests::Step::kAskPage) {
    g_source_remove(close_timeout_);
    close_timeout_ = 0;
  }
  if (step == bridge::CloseRequests::Step::kClose) destroy_window(window_);
}

}  // namespace velmora::gtk
