// The operation files.read: the bytes of a file the user named in this
// window, by the token the page was given for it. { token } answers the
// whole file; { token, limit } its first `limit` bytes at most (a preview);
// { token, offset, length } exactly that range, or "out-of-range" (416) when
// the file no longer holds it (a member of a .vault whose place the host
// reported). The answer is the raw bytes, as often as the page asks while the
// window is open; a token of another window is unknown.
#pragma once

#include "bridge/command_router.h"
#include "bridge/worker.h"

namespace velmora::bridge {

void add_read_named_file_operation(CommandRouter& router, const Worker& worker);

}  // namespace velmora::bridge
