#include "bridge/vault_operations.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/kept_vault_scans.h"
#include "bridge/progress_throttle.h"
#include "bridge/vault_call_args.h"
#include "disk/journal.h"
#include "files/library.h"
#include "files/replacement_leftovers.h"
#include "vault/open.h"
#include "vault/seal.h"
#include "vault/secret.h"
#include "vault/vault_scan.h"

namespace velmora::bridge {
namespace {

// Answers keep the document's member order: the page stores a vault's members
// in that order, and an export writes them so.
using json = nlohmann::ordered_json;
using protocol::ErrorCode;

// The vault library's failure of a job, by its code.
Reply library_failure(vault::Failure failure) {
  return Reply::failure(protocol::vault_error(vault::failure_code(failure)), {}, 422);
}

// Reply::value for an answer in order (it takes an unordered object).
Reply ordered_reply(const json& answer) noexcept {
  try {
    return {200, answer.dump(), nullptr, std::nullopt};
  } catch (const json::type_error&) {
    return Reply::failure(ErrorCode::kInternal, "the answer holds text that is not valid UTF-8", 500);
  } catch (const std::exception& e) {
    return Reply::failure(ErrorCode::kInternal, std::string("the answer could not be written: ") + e.what(), 500);
  }
}

// Where the ciphertext's text lies in a .vault, so the page can store it as
// it is (files.read's range) and put it back among the members:
// { offset, length, at }, `at` the number of members before it. None for an
// escaped text, whose bytes are not the member's Base64.
void add_ciphertext_place(json& answer, const vault::StringSpan& span, std::size_t at) {
  if (span.escaped) return;
  answer["ciphertext"] = {{"offset", span.begin}, {"length", span.end - span.begin}, {"at", at}};
}

// vault.members' answer: { members, ciphertext? }.
json describe_scan(const vault::ScannedVault& scanned) {
  json answer = {{"members", scanned.members}};
  if (scanned.ciphertext) add_ciphertext_place(answer, *scanned.ciphertext, scanned.ciphertext_place);
  return answer;
}

// The return after the switch serves a value outside the enumerators.
std::string_view stage_text(vault::Stage stage) {
  switch (stage) {
    case vault::Stage::kReading:
      return "reading";
    case vault::Stage::kDeriving:
      return "deriving";
    case vault::Stage::kWriting:
      return "writing";
  }
  return "reading";
}

// Lets the end of a job tell whether the page already has the newest report.
bool same(const vault::Progress& a, const vault::Progress& b) {
  return a.stage == b.stage && a.done == b.done && a.total == b.total;
}

json progress_detail(const std::string& job, const vault::Progress& progress) {
  return {{"job", job}, {"stage", stage_text(progress.stage)}, {"done", progress.done}, {"total", progress.total}};
}

// One job in flight. The cancel flag is shared with the job's thread; the
// rest is the job thread's until the job ends, then the main loop's.
struct RunningJob {
  // Each job has its own throttle, so a busy job does not hold back the reports of another.
  explicit RunningJob(std::chrono::steady_clock::duration interval) : throttle(interval) {}

  std::atomic<bool> cancel{false};
  ProgressThrottle throttle;
  // Set for every report, also those the throttle refuses, so it is the true last state once the
  // job ends. The main loop reads it only after that.
  std::optional<vault::Progress> latest;     // job thread
  std::optional<vault::Progress> last_sent;  // main loop
  bool ended = false;                        // main loop
};

// The jobs running, per window and job id. Main loop only.
using JobKey = std::pair<const Window*, std::string>;
using JobTable = std::map<JobKey, std::shared_ptr<RunningJob>>;

// What a job gives back: the answer, or the vault library's failure.
using JobOutcome = vault::Outcome<json>;
using JobWork = std::function<JobOutcome(const vault::JobControl&)>;
// Runs on the main loop after a job ended well, before the answer goes out.
using JobFinish = std::function<void(Window& window, json& answer)>;

// An open whose tag has verified, waiting for its page to record the open:
// the page commits it (the file is placed at its target) or discards it.
struct PendingOpen {
  std::shared_ptr<vault::VerifiedOpen> verified;
  std::string target;  // the open's own target, when it named one
  bool keep = false;
};

class VaultJobs : public std::enable_shared_from_this<VaultJobs> {
 public:
  explicit VaultJobs(VaultServices services) : services_(std::move(services)) {}

  void start(const std::shared_ptr<Window>& window, const std::string& job, JobWork work, JobFinish finish,
             const Responder& respond) {
    const JobKey key{window.get(), job};
    if (table_.contains(key) || pending_.contains(key)) return respond(Reply::failure(ErrorCode::kJobRunning));
    auto running = std::make_shared<RunningJob>(services_.progress_interval);
    table_.emplace(key, running);

    auto outcome = std::make_shared<std::optional<JobOutcome>>();
    vault::JobControl control;
    control.cancel = &running->cancel;
    control.piece_bytes = services_.piece_bytes;
    control.on_progress = [running, window, job, post = services_.post,
                           now = services_.now](const vault::Progress& progress) {
      running->latest = progress;
      if (!running->throttle.admit(now())) return;
      post([running, window, job, progress] { tell_page(*running, *window, job, progress); });
    };
    services_.worker([work = std::move(work), control = std::move(control), outcome] { *outcome = work(control); },
                     [this, key, running, window, job, outcome, finish = std::move(finish), respond] {
                       running->ended = true;
                       table_.erase(key);
                       JobOutcome result = outcome->has_value()
                                               ? std::move(**outcome)
                                               : JobOutcome(vault::VaultError{vault::Failure::kIo, "no result"});
                       if (!result) {
                         return respond(library_failure(result.error().failure));
                       }
                       json answer = std::move(result).value();
                       if (window->alive()) {
                         if (running->latest && !(running->last_sent && same(*running->last_sent, *running->latest))) {
                           window->send_page_event(kVaultJobEvent, progress_detail(job, *running->latest));
                         }
                         if (finish) finish(*window, answer);
                       }
                       respond(ordered_reply(answer));
                     });
  }

  // Only raises the flag; the job stops when its work looks at it, and its own call is answered
  // then. False for an id that has ended or is an open waiting for its commit, since neither is in
  // table_.
  bool cancel(const Window* window, const std::string& job) {
    const auto found = table_.find(JobKey{window, job});
    if (found == table_.end()) return false;
    found->second->cancel = true;
    return true;
  }

  // Keeps a verified open until its page commits or discards it, or the page
  // goes; then its output is dropped, which leaves nothing on disk.
  void hold(Window& window, const std::string& job, PendingOpen pending) {
    // Worked out before the insert, which would make it false every time. One page-end task covers
    // all the opens a window holds; once they are all gone, the next hold registers another, and a
    // task that finds nothing does nothing.
    const bool first =
        std::none_of(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.first.first == &window; });
    pending_.insert_or_assign(JobKey{&window, job}, std::move(pending));
    if (!first) return;
    // The weak pointer keeps the window's task from holding this object alive, and the window's
    // address serves just as a key. The entry is already in the table, so even a task run at once
    // would find it.
    window.when_page_ends([weak = weak_from_this(), at = &window] {
      if (const auto jobs = weak.lock()) jobs->drop_all(at);
    });
  }

  // Removes the entry as it hands it out, so of two commits, or a commit and a discard, the second
  // finds nothing and is answered "unknown-job".
  std::optional<PendingOpen> take(const Window* window, const std::string& job) {
    const auto found = pending_.find(JobKey{window, job});
    if (found == pending_.end()) return std::nullopt;
    PendingOpen pending = std::move(found->second);
    pending_.erase(found);
    return pending;
  }

  // Drops an uncommitted output off the main loop: closing a large nameless
  // file frees its blocks, which takes a while.
  void drop(PendingOpen pending) const {
    // Mutable because reset changes the captured pointer. No continuation is given, as nobody
    // waits for this.
    services_.worker([verified = std::move(pending.verified)]() mutable { verified.reset(); }, {});
  }

 private:
  void drop_all(const Window* window) {
    // erase gives the next entry, so the loop steps forward by hand only where it keeps one. The
    // output is moved out before its entry goes.
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first.first != window) {
        ++it;
        continue;
      }
      drop(std::move(it->second));
      it = pending_.erase(it);
    }
  }

  static void tell_page(RunningJob& running, Window& window, const std::string& job, const vault::Progress& progress) {
    if (running.ended) return;  // the job's answer carries its own last report
    // This is how a closed window stops its job: the first report to arrive afterwards raises the
    // cancel flag.
    if (!window.alive()) {
      running.cancel = true;  // nobody is left to take the result
      return;
    }
    // Noted only for reports really sent, as the end of the job compares against it.
    running.last_sent = progress;
    window.send_page_event(kVaultJobEvent, progress_detail(job, progress));
  }

  VaultServices services_;
  JobTable table_;
  std::map<JobKey, PendingOpen> pending_;
};

// Any failure of stat, not just a missing file, gives nothing.
std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(facts.st_size);
}

// Clears what killed writers left: every temporary the journal lists, and in
// the folder a job writes into, an older version's replacement file, named
// and unlocked.
void clear_leftovers_beside(const std::string& target) {
  disk::clear_journal();
  if (!target.empty()) files::remove_stale_replacements(std::filesystem::path(target).parent_path().string());
}

// Wipes a request's password (and its other forms) when the handler that
// read it returns, whether a job took a copy or the call was refused.
template <class Request>
struct WipedAtExit {
  explicit WipedAtExit(Request& held) : request(held) {}
  WipedAtExit(const WipedAtExit&) = delete;
  WipedAtExit& operator=(const WipedAtExit&) = delete;
  ~WipedAtExit() {
    vault::wipe(request.password);
    if constexpr (requires { request.password_forms; }) {
      for (auto& form : request.password_forms) vault::wipe(form);
    }
  }
  Request& request;
};

// A job's request, shared by the copies of its work and wiped when the last
// goes: its password (and the password's other forms) never outlive the job.
// The caller's request is left to its WipedAtExit.
template <class Request>
std::shared_ptr<Request> held_secret(Request& request) {
  auto held = std::shared_ptr<Request>(new Request(request), [](Request* owned) {
    vault::wipe(owned->password);
    if constexpr (requires { owned->password_forms; }) {
      for (auto& form : owned->password_forms) vault::wipe(form);
    }
    delete owned;
  });
  return held;
}

// The normal form of a target the window may write, or nothing.
std::optional<std::string> writable_target(const Window& window, const std::string& target) {
  // A path outside what the window may write gives nothing, which the callers answer with 403.
  // Later steps use the normal form, not the page's spelling.
  if (!window.writable_paths()->contains(target)) return std::nullopt;
  return files::WritablePaths::normal_form(target);
}

// A seal's library copy, between the job's thread (which asks for it and
// learns how it went) and the answer.
struct LibraryCopy {
  std::string folder;
  std::string id;
  std::optional<files::DiskRoom> refused_room;  // no room: nothing was written
  bool unusable = false;                        // the library's folder could not be asked
  bool asked = false;
  LibraryAccount* account = nullptr;

  // Whether the seal of `id` writes the library's copy, and where.
  // `beyond`: the ciphertext is longer than the page's store keeps inline.
  // Where the target's disk clones into the library's, the seal writes one
  // document and the library's file is a reflink of it, made after the seal
  // (clone_after); elsewhere the seal writes the copy as it writes the target.
  std::optional<std::string> ask(LibraryAccount& of, const std::string& vault_id, bool beyond, std::uint64_t bytes,
                                 const std::string& target) {
    if (folder.empty() || !files::is_library_id(vault_id) || !beyond) return std::nullopt;
    const files::Library library(folder);
    id = vault_id;
    asked = true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    const auto room = files::room_at(folder);
    if (!room) {
      unusable = true;
      return std::nullopt;
    }
    if (!room.value().holds(bytes)) {
      refused_room = room.value();
      return std::nullopt;
    }
    account = &of;
    of.writing(id);
    if (files::clones_between(std::filesystem::path(target).parent_path().string(), folder)) {
      clone_after = true;
      return std::nullopt;
    }
    return library.path_of(id);
  }

  // The reflink of the sealed target, where ask() chose one.
  std::optional<vault::SealCopy> clone(const std::string& target) const {
    if (!clone_after) return std::nullopt;
    const files::Library library(folder);
    auto kept = library.keep(target, id, nullptr, nullptr, /*room_asked=*/true);
    if (kept) return vault::SealCopy{library.path_of(id), std::nullopt, false};
    return vault::SealCopy{library.path_of(id), kept.error().detail, disk::is_full(kept.error())};
  }

  bool clone_after = false;

  // What the answer says of the copy, once the seal ended; a copy that was
  // not written is no longer pending.
  std::optional<json> settle(const std::optional<vault::SealCopy>& copy) {
    if (!asked) return std::nullopt;
    if (refused_room) {
      return json{{"id", id},
                  {"refused", "no-space"},
                  {"available", refused_room->available},
                  {"margin", refused_room->margin},
                  {"total", refused_room->total}};
    }
    if (unusable) return json{{"id", id}, {"refused", "io"}};
    const bool kept = copy && !copy->failure;
    if (!kept && account != nullptr) account->settled(id);
    if (kept) return json{{"id", id}, {"kept", true}};
    return json{{"id", id}, {"refused", copy && copy->full ? "no-space" : "io"}};
  }
};

}  // namespace

void add_vault_operations(CommandRouter& router, const VaultServices& services) {
  auto jobs = std::make_shared<VaultJobs>(services);
  auto scans = std::make_shared<KeptVaultScans>();
  const Worker worker = services.worker;

  // The scan is kept for the open that usually follows.
  router.add_operation(protocol::kVaultMembers, [worker, scans](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive())
      return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    const auto token = read_text_member(call.args, "token");
    if (!token) return respond(Reply::failure(ErrorCode::kBadRequest));
    const auto path = call.window->named_files()->lookup(token.value());
    if (!path) return respond(Reply::failure(ErrorCode::kUnknownFile));
    auto outcome = std::make_shared<std::optional<vault::Outcome<vault::KeptScan>>>();
    worker([outcome, path = *path] { *outcome = vault::scan_vault_file(path); },
           [outcome, respond, scans, window = call.window, token = token.value()] {
             if (!outcome->has_value() || !**outcome) {
               const auto failure = outcome->has_value() ? (**outcome).error().failure : vault::Failure::kIo;
               return respond(library_failure(failure));
             }
             auto scan = std::make_shared<const vault::KeptScan>(std::move(**outcome).value());
             scans->keep(*window, token, scan);
             respond(ordered_reply(describe_scan(scan->vault)));
           });
  });

  const auto library_account = services.library_account ? services.library_account : std::make_shared<LibraryAccount>();
  const std::string library_folder = services.library_folder;
  router.add_operation(
      protocol::kVaultSeal, [jobs, library_account, library_folder](Invocation call, const Responder& respond) {
        if (!call.window || !call.window->alive())
          return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
        auto read = read_seal_call(call.args);
        vault::wipe_member(call.args, "password");
        // The detail names the member, or why the opener would refuse what it holds.
        if (!read) return respond(Reply::failure(ErrorCode::kBadRequest, read.error()));
        SealCall& seal = read.value();
        const WipedAtExit<vault::SealRequest> wiped(seal.request);
        const auto source = call.window->named_files()->lookup(seal.token);
        if (!source) return respond(Reply::failure(ErrorCode::kUnknownFile));
        const auto target = writable_target(*call.window, seal.target);
        if (!target) return respond(Reply::failure(ErrorCode::kForbiddenPath));
        seal.request.source_path = *source;
        seal.request.target_path = *target;

        // The library's copy, when asked for: the room is asked of the library's
        // disk before the first byte; what became of it goes into the answer.
        auto library = std::make_shared<LibraryCopy>();
        if (seal.library_above) {
          library->folder = library_folder.empty() ? files::library_folder() : library_folder;
          seal.request.copy_path = [library, account = library_account, above = *seal.library_above, target = *target](
                                       const std::string& id, std::uint64_t chars,
                                       std::uint64_t bytes) -> std::optional<std::string> {
            return library->ask(*account, id, chars > above, bytes, target);
          };
        }
        JobWork work = [request = held_secret(seal.request), library](const vault::JobControl& control) -> JobOutcome {
          clear_leftovers_beside(request->target_path);
          auto sealed = vault::seal_file(*request, control);
          vault::wipe(request->password);
          if (!sealed) {
            library->settle(std::nullopt);
            return sealed.error();
          }
          const auto size = file_size(request->target_path);
          if (!size) return vault::VaultError{vault::Failure::kIo, "the sealed vault is gone"};
          const std::size_t at = sealed.value().members.size();
          json answer = {{"members", std::move(sealed.value().members)}, {"size", *size}};
          add_ciphertext_place(answer, sealed.value().ciphertext, at);
          auto copy = library->clone_after ? library->clone(request->target_path) : sealed.value().copy;
          if (auto told = library->settle(copy)) answer["library"] = std::move(*told);
          return answer;
        };
        JobFinish finish;
        if (seal.keep) {
          finish = [target = *target](Window& window, json& answer) {
            // The page reads the vault back by this token to keep it in its store.
            if (auto token = window.named_files()->add(target, files::NamedBy::kSaved)) answer["token"] = token.value();
          };
        }
        jobs->start(call.window, seal.job, std::move(work), std::move(finish), respond);
      });

  router.add_operation(
      protocol::kVaultOpen, [jobs, scans, chosen = services.staging_folder](Invocation call, const Responder& respond) {
        if (!call.window || !call.window->alive())
          return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
        auto read = read_open_call(call.args);
        vault::wipe_member(call.args, "password");
        vault::wipe_member(call.args, "passwordForms");
        if (!read) return respond(Reply::failure(ErrorCode::kBadRequest));
        OpenCall& open = read.value();
        const WipedAtExit<vault::OpenRequest> wiped(open.request);
        const auto source = call.window->named_files()->lookup(open.token);
        if (!source) return respond(Reply::failure(ErrorCode::kUnknownFile));
        const std::string staging = chosen.empty() ? disk::staging_folder() : chosen;
        // Without a staging folder the file is built beside its target, which must then be known now.
        if (open.target.empty() && staging.empty()) {
          return respond(Reply::failure(ErrorCode::kBadRequest, "the open names no target"));
        }
        std::optional<std::string> target = std::string();
        if (!open.target.empty()) target = writable_target(*call.window, open.target);
        if (!target) return respond(Reply::failure(ErrorCode::kForbiddenPath));
        open.request.vault_path = *source;
        open.request.target_path = *target;
        open.request.staging_folder = staging;
        open.request.kept_scan = scans->find(call.window.get(), open.token);

        // The verified output travels from the job's thread to the main loop here.
        auto verified = std::make_shared<std::shared_ptr<vault::VerifiedOpen>>();
        JobWork work = [request = held_secret(open.request), verified](const vault::JobControl& control) -> JobOutcome {
          clear_leftovers_beside(request->target_path);
          auto opened = vault::open_vault_verified(*request, control);
          vault::wipe(request->password);
          for (auto& form : request->password_forms) vault::wipe(form);
          if (!opened) return opened.error();
          *verified = std::make_shared<vault::VerifiedOpen>(std::move(opened).value());
          const auto& result = (*verified)->opened();
          return json{{"members", json(result.members)}, {"size", result.size}};
        };
        JobFinish finish = [jobs, verified, job = open.job, target = *target, keep = open.keep](Window& window, json&) {
          jobs->hold(window, job, PendingOpen{std::move(*verified), target, keep});
        };
        jobs->start(call.window, open.job, std::move(work), std::move(finish), respond);
      });

  router.add_operation(protocol::kVaultCommit, [jobs, worker](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive())
      return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    const auto job = read_text_member(call.args, "job");
    if (!job) return respond(Reply::failure(ErrorCode::kBadRequest));
    std::optional<std::string> target;
    if (const auto given = call.args.find("target"); given != call.args.end() && !given->is_null()) {
      if (!given->is_string()) return respond(Reply::failure(ErrorCode::kBadRequest, "target"));
      target = writable_target(*call.window, given->get<std::string>());
      if (!target) return respond(Reply::failure(ErrorCode::kForbiddenPath));
    }
    auto pending = jobs->take(call.window.get(), job.value());
    if (!pending) return respond(Reply::failure(ErrorCode::kUnknownJob));
    if (!target) target = pending->target;
    if (target->empty()) {
      jobs->hold(*call.window, job.value(), std::move(*pending));
      return respond(Reply::failure(ErrorCode::kBadRequest, "the commit names no target"));
    }
    auto held = std::make_shared<PendingOpen>(std::move(*pending));
    auto outcome = std::make_shared<std::optional<vault::Outcome<Done>>>();
    worker(
        [held, outcome, to = *target] {
          *outcome = held->verified->place(to);
          // Placed: the staged content goes (off the main loop: freeing a large file takes a while).
          if (outcome->value().ok()) held->verified.reset();
        },
        [jobs, held, outcome, window = call.window, job = job.value(), to = *target, respond] {
          if (!outcome->has_value() || !**outcome) {
            const auto failure = outcome->has_value() ? (**outcome).error().failure : vault::Failure::kIo;
            // The content stays on offer for another commit, until the page discards it or goes.
            if (window->alive() && held->verified) jobs->hold(*window, job, std::move(*held));
            return respond(library_failure(failure));
          }
          json answer = json::object();
          // The page reads the first bytes of the recovered file for its preview.
          if (held->keep && window->alive()) {
            if (auto token = window->named_files()->add(to, files::NamedBy::kSaved)) answer["token"] = token.value();
          }
          respond(Reply::value(answer));
        });
  });

  router.add_operation(protocol::kVaultDiscard, [jobs](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive())
      return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    const auto job = read_text_member(call.args, "job");
    if (!job) return respond(Reply::failure(ErrorCode::kBadRequest));
    auto pending = jobs->take(call.window.get(), job.value());
    if (!pending) return respond(Reply::failure(ErrorCode::kUnknownJob));
    jobs->drop(std::move(*pending));
    respond(Reply::value(nullptr));
  });

  router.add_operation(protocol::kVaultCancel, [jobs](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive())
      return respond(Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"));
    const auto job = read_text_member(call.args, "job");
    if (!job) return respond(Reply::failure(ErrorCode::kBadRequest));
    if (!jobs->cancel(call.window.get(), job.value())) return respond(Reply::failure(ErrorCode::kUnknownJob));
    respond(Reply::value(nullptr));
  });
}

}  // namespace velmora::bridge
