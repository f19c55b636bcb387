// The operation files.lend: hands the page a file the user named in this
// window as a disk-backed File, by the token it was given for it ({ token }).
// The page cannot make such a File itself except from a file input, so the
// host arms the window's answer to the page's next chooser request for
// several files with the file's path, then sends the page `velmora:lent-file`
// { token }; the page clicks its hidden input while it handles that event (the
// host's script counts as the user's gesture) and the input's change gives
// it the File. Answers { token } once armed; a token of another window is
// unknown. Used where the page would otherwise read a large file through the
// bridge (a vault the host just wrote, to keep it in the store).
#pragma once

#include "bridge/command_router.h"
#include "bridge/protocol.h"

namespace velmora::bridge {

using protocol::kLentFileEvent;

void add_lend_named_file_operation(CommandRouter& router);

}  // namespace velmora::bridge
