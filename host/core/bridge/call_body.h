// Reads the body of a page call into memory: in large pieces, straight into
// the buffer the call keeps, so the bytes are copied once on their way in.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/body_stream.h"
#include "result.h"

namespace velmora::bridge {

using CallBodyDone = std::function<void(Result<std::vector<unsigned char>>)>;

// `declared` is the length the bridge announced: the buffer is sized once
// for it, and a body that turns out longer or shorter is an error. Without
// it the buffer grows as the body arrives. `done` runs once.
void read_call_body(std::shared_ptr<BodyStream> body, std::optional<std::size_t> declared, CallBodyDone done);

}  // namespace velmora::bridge
