// Where the core runs blocking work (disk writes) and how that work reaches
// the main loop again: the backend provides both.
#pragma once

#include <functional>

namespace velmora::bridge {

// Runs `work` on a worker thread, then `then` (may be empty) back on the
// main loop. Called on the main loop.
using Worker = std::function<void(std::function<void()> work, std::function<void()> then)>;

// Runs `task` on the main loop soon; callable from any thread (a worker's
// news for the page goes through it).
using MainLoopPost = std::function<void(std::function<void()> task)>;

}  // namespace velmora::bridge
