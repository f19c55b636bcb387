// The raw body of a page call as it arrives: the backend's transport
// implements it over the request it received.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "result.h"

namespace velmora::bridge {

class BodyStream {
 public:
  using ReadDone = std::function<void(Result<std::size_t>)>;

  virtual ~BodyStream() = default;

  // Reads the next bytes of the body into `into`, which must stay valid
  // until `done` has run. `done` runs exactly once, with the number of bytes
  // read (0: the body has ended) or the error text: at once when bytes are
  // ready, otherwise later on the main loop. One read at a time.
  virtual void read(std::span<unsigned char> into, ReadDone done) = 0;

  // Stops waiting for bytes that have not arrived: a read waiting for them
  // ends at once with an error. A read already under way still completes.
  virtual void stop_waiting() = 0;
};

}  // namespace velmora::bridge
