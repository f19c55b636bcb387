// Hands a task from any thread to the main loop: how a worker thread's news
// (a vault job's progress) reaches a window's page.
#pragma once

#include <functional>

namespace velmora::gtk {

// Runs `task` on the default main context soon; callable from any thread.
void post_to_main_loop(std::function<void()> task);

}  // namespace velmora::gtk
