#include "gtk/main_loop_post.h"

#include <glib.h>

#include <utility>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"

namespace velmora::gtk {

void post_to_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guard_callback("work handed to the main loop", [&] { CallbackData<Task>::borrow(data)(); });
        return G_SOURCE_REMOVE;
      },
      CallbackData<Task>::give(std::move(task)), CallbackData<Task>::free);
}

}  // namespace velmora::gtk
