// Runs a piece of blocking work on a worker thread and its continuation back
// on the main loop.
#pragma once

#include <functional>

namespace velmora::gtk {

// `work` runs on a worker thread; `then` (may be empty) runs afterwards on
// the main context of the calling thread. Call from the main thread.
void run_on_worker(std::function<void()> work, std::function<void()> then = {});

}  // namespace velmora::gtk
