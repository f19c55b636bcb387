// Where the core runs blocking work (disk writes): the backend provides it.
#pragma once

#include <functional>

namespace velmora::bridge {

// Runs `work` on a worker thread, then `then` (may be empty) back on the
// main loop. Called on the main loop.
using Worker = std::function<void(std::function<void()> work, std::function<void()> then)>;

}  // namespace velmora::bridge
