// The body of a request to the private origin, read as a bridge::BodyStream.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "bridge/body_stream.h"

namespace velmora::gtk {

// nullptr when there is no body. A body WebKit can read without blocking is
// read at once when its bytes are there; otherwise reads run asynchronously.
std::shared_ptr<bridge::BodyStream> body_stream_of(GInputStream* body);

}  // namespace velmora::gtk
