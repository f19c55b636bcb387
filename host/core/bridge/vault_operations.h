// The native vault operations: the host seals a file the user named in this
// window into a .vault, or opens a named .vault, streaming, so the page never
// holds the bytes. Each job runs on a worker thread; a window may run several
// at once, each under the job id its page chose.
//   vault.members { token }                          → { members, ciphertext? }
//   vault.seal    { job, token, target, password, keyLength, fileName, mimeType,
//                   expiresAt, maxOpens, keep,
//                   libraryAbove? }                  → { members, size, ciphertext, token?, library? }
//   vault.open    { job, token, target?, password, now, governingRecord?,
//                   keep }                           → { members, size }
//   vault.commit  { job, target? }                   → { token? }
//   vault.discard { job }                            → null
//   vault.cancel  { job }                            → null
// `members` are the document's members but the ciphertext, in its order;
// `ciphertext` is { offset, length, at }: where the ciphertext's Base64 text
// lies in the file (between its quotes), for files.read to read as it is, and
// how many members come before it (absent when the text holds escapes).
// With `libraryAbove`, a vault whose ciphertext is longer than that many
// characters is written a second time, as it is written, as the library's
// file of its id (library_operations.h): `library` is then { id, kept: true },
// or { id, refused: "no-space", available, margin, total } when the profile's
// disk cannot hold it with its margin (nothing of it written), or { id,
// refused: "io" } when its write failed (the seal itself stands).
// An open decrypts into a private staging file of the profile and answers
// once the tag has verified: the page records the open, then commits it to
// the target given here or at the commit (the file is placed there; with
// `keep`, the answer names it for the page to read) or discards it. A commit
// that fails keeps the content for another commit, to the same or another
// target, without a second open. An output neither committed nor discarded
// is dropped when the page goes (window closed, page reloaded), leaving
// nothing on disk. Every job first clears what the journal of temporaries
// lists (disk/journal.h).
// Targets are paths the window's save dialog gave it (fs.write_file's rule).
// While a job runs, the page gets `velmora:vault-job` { job, stage, done,
// total } at most once per progress interval, and the last one when the job
// ends well. Failures answer with a stable code the page translates:
// bad-request, unknown-file, forbidden-path, job-running, unknown-job, and
// the vault library's codes (wrong-password, expired, cancelled, no-space, ...).
// A job whose window closes is cancelled.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "bridge/command_router.h"
#include "bridge/library_account.h"
#include "bridge/protocol.h"
#include "bridge/worker.h"
#include "vault/job.h"

namespace velmora::bridge {

using protocol::kVaultJobEvent;

struct VaultServices {
  Worker worker;
  MainLoopPost post;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::duration progress_interval = std::chrono::milliseconds(100);
  std::size_t piece_bytes = vault::kDefaultPieceBytes;
  // Where opens decrypt first (a folder of the profile); empty: the process's
  // (disk::staging_folder()), and where that is unset too, beside the target.
  std::string staging_folder = {};
  // The library's folder for a seal's library copy; empty: files::library_folder().
  std::string library_folder = {};
  // Shared with the library's operations; empty: one of its own.
  std::shared_ptr<LibraryAccount> library_account = {};
};

void add_vault_operations(CommandRouter& router, const VaultServices& services);

}  // namespace velmora::bridge
