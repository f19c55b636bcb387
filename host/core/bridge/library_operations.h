// The library's files (files/library.h) as page operations. The page names a
// file only by its vault's id (files::is_library_id), never by a path; the
// bytes go from disk to disk and never through the page.
//   library.keep   { token, id }     → { size }: the named .vault becomes the file of `id`
//                                       (vault.seal writes it itself with `library`)
//   library.kept   { id }            → null: the page's record of `id` is written
//   library.name   { id }            → { token, size }: the file as a named file of
//                                       this window (for vault.members and vault.open)
//   library.export { id, target, head, tail } → { size }: head, the file's
//                                       ciphertext text, tail, written to a path the
//                                       save dialog gave
//   library.room   { size }          → { room, available, margin }
//   library.remove { ids, stale? }   → { removed }: `stale` spares what this run wrote
//   library.clear  {}                → { removed }: every file but those whose record
//                                       is still being written
//   library.list   {}                → { ids }: the files this run did not write
// A file kept but not yet confirmed by library.kept is "pending": Clear all
// spares it, since its record may land after the clear. A file this run wrote
// is never taken for an orphan; an orphan of an earlier run (its record never
// written: a crash between the file and the record) goes at the page's start,
// when its store has no record of that id. The process owns its profile, so
// its windows share this one account.
// Refusals: bad-request (no id, or not a library id), unknown-file (no such
// token or library file), forbidden-path, no-space (the disk cannot hold the
// vault and keep its margin; the detail gives the figures), io.
#pragma once

#include <memory>
#include <string>

#include "bridge/command_router.h"
#include "bridge/library_account.h"
#include "bridge/worker.h"

namespace velmora::bridge {

struct LibraryServices {
  Worker worker;
  // The library's folder; empty: files::library_folder() at each call.
  std::string folder = {};
  // Shared with vault.seal's library copy; empty: one of its own.
  std::shared_ptr<LibraryAccount> account = {};
};

void add_library_operations(CommandRouter& router, const LibraryServices& services);

}  // namespace velmora::bridge
