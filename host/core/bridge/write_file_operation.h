// The operation fs.write_file: the call's raw body replaces the content of a
// path the user chose in this window's save dialog (the "path" header,
// percent-encoded; "options", JSON text).
#pragma once

#include "bridge/command_router.h"
#include "bridge/worker.h"

namespace velmora::bridge {

// Registers both forms: a body that arrives with the call is written as it
// arrives, once the path and the options have been checked (a refused write
// reads none of it); a body read beforehand (or none) is written at once.
// The disk work runs on `worker`.
void add_write_file_operation(CommandRouter& router, const Worker& worker);

}  // namespace velmora::bridge
