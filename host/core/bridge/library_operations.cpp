#include "bridge/library_operations.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/vault_call_args.h"
#include "files/library.h"
#include "files/named_files.h"
#include "files/writable_paths.h"
#include "vault/kept_scan.h"

namespace velmora::bridge {
namespace {

using json = nlohmann::json;
using protocol::ErrorCode;

Reply window_gone() { return Reply::failure(ErrorCode::kWindowGone, "the calling window is gone"); }

// The id member of a call, checked; nothing when it is missing or no library id.
std::optional<std::string> library_id(const json& args) {
  const auto id = read_text_member(args, "id");
  if (!id || !files::is_library_id(id.value())) return std::nullopt;
  return id.value();
}

// A disk failure as the page knows it.
Reply disk_failure(const disk::DiskError& error) {
  if (disk::is_full(error)) return Reply::failure(ErrorCode::kNoSpace, error.detail, 422);
  if (error.code == ENOENT) return Reply::failure(ErrorCode::kUnknownFile, error.detail);
  return Reply::failure(ErrorCode::kIo, error.detail);
}

json room_detail(const files::DiskRoom& room) {
  return {{"available", room.available}, {"margin", room.margin}, {"total", room.total}};
}

}  // namespace

void add_library_operations(CommandRouter& router, const LibraryServices& services) {
  const auto account = services.account ? services.account : std::make_shared<LibraryAccount>();
  const Worker worker = services.worker;
  const auto library = [chosen = services.folder] {
    return files::Library(chosen.empty() ? files::library_folder() : chosen);
  };

  router.add_operation(protocol::kLibraryKeep, [worker, account, library](const Invocation& call,
                                                                          const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(window_gone());
    const auto token = read_text_member(call.args, "token");
    const auto id = library_id(call.args);
    if (!token || !id) return respond(Reply::failure(ErrorCode::kBadRequest, "token and a library id"));
    const auto source = call.window->named_files()->lookup(token.value());
    if (!source) return respond(Reply::failure(ErrorCode::kUnknownFile));
    const files::Library at = library();
    if (at.folder().empty()) return respond(Reply::failure(ErrorCode::kIo, "no library folder"));
    // Marked before the first byte: no clean-up of this run takes it for an orphan.
    account->writing(*id);
    struct Outcome {
      std::optional<disk::DiskResult<std::uint64_t>> kept;
      std::optional<files::DiskRoom> room;
    };
    auto outcome = std::make_shared<Outcome>();
    worker([at, source = *source, id = *id, outcome] { outcome->kept = at.keep(source, id, nullptr, &outcome->room); },
           [account, id = *id, outcome, respond] {
             if (!outcome->kept || !*outcome->kept) {
               account->settled(id);
               if (!outcome->kept) return respond(Reply::failure(ErrorCode::kIo, "the copy did not run"));
               const disk::DiskError& error = outcome->kept->error();
               if (disk::is_full(error) && outcome->room) {
                 // The figures, for the page to word the refusal.
                 return respond(Reply::failure(ErrorCode::kNoSpace, room_detail(*outcome->room).dump(), 422));
               }
               return respond(disk_failure(error));
             }
             respond(Reply::value({{"size", outcome->kept->value()}}));
           });
  });

  router.add_operation(protocol::kLibraryKept, [account](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(window_gone());
    const auto id = library_id(call.args);
    if (!id) return respond(Reply::failure(ErrorCode::kBadRequest, "a library id"));
    account->settled(*id);
    respond(Reply::value(nullptr));
  });

  router.add_operation(protocol::kLibraryName, [worker, library](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(window_gone());
    const auto id = library_id(call.args);
    if (!id) return respond(Reply::failure(ErrorCode::kBadRequest, "a library id"));
    const std::string path = library().path_of(*id);
    struct stat facts {};
    // The library's own regular file, never a link put in its place.
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
      return respond(Reply::failure(ErrorCode::kUnknownFile, "no library file of that id"));
    }
    auto token = call.window->named_files()->add(path, files::NamedBy::kSaved);
    if (!token) return respond(Reply::failure(ErrorCode::kInternal, token.error()));
    respond(Reply::value({{"token", token.value()}, {"size", static_cast<std::uint64_t>(facts.st_size)}}));
  });

  // The page gives the record's members as the JSON text before and after
  // the ciphertext's; the ciphertext's text comes from the file as it is.
  router.add_operation(protocol::kLibraryExport, [worker, library](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(window_gone());
    const auto id = library_id(call.args);
    const auto target = read_text_member(call.args, "target");
    const auto head = read_text_member(call.args, "head");
    const auto tail = read_text_member(call.args, "tail");
    if (!id || !target || !head || !tail) {
      return respond(Reply::failure(ErrorCode::kBadRequest, "a library id, a target, head and tail"));
    }
    if (!call.window->writable_paths()->contains(target.value())) {
      return respond(Reply::failure(ErrorCode::kForbiddenPath));
    }
    struct Outcome {
      std::optional<disk::DiskResult<std::uint64_t>> copied;
      std::optional<vault::Failure> unreadable;
    };
    auto outcome = std::make_shared<Outcome>();
    worker(
        [at = library(), id = *id, to = files::WritablePaths::normal_form(target.value()), head = head.value(),
         tail = tail.value(), outcome] {
          auto scanned = vault::scan_vault_file(at.path_of(id));
          if (!scanned) {
            outcome->unreadable = scanned.error().failure;
            return;
          }
          const auto& span = scanned.value().vault.ciphertext;
          if (!span || span->escaped) {
            outcome->unreadable = vault::Failure::kNotAVault;
            return;
          }
          outcome->copied = at.copy_out_around(id, to, head, span->begin, span->end, tail);
        },
        [outcome, respond] {
          if (outcome->unreadable) {
            return respond(Reply::failure(protocol::vault_error(vault::failure_code(*outcome->unreadable)), {}, 422));
          }
          if (!outcome->copied) return respond(Reply::failure(ErrorCode::kIo, "the copy did not run"));
          if (!*outcome->copied) return respond(disk_failure(outcome->copied->error()));
          respond(Reply::value({{"size", outcome->copied->value()}}));
        });
  });

  router.add_operation(protocol::kLibraryRoom, [library](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(window_gone());
    const auto size = call.args.find("size");
    if (size == call.args.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0) {
      return respond(Reply::failure(ErrorCode::kBadRequest, "size"));
    }
    const files::Library at = library();
    // The folder may not exist yet: its disk is the profile's.
    std::string asked = at.folder();
    while (!asked.empty() && ::access(asked.c_str(), F_OK) != 0) {
      const auto slash = asked.find_last_of('/');
      asked = slash == std::string::npos || slash == 0 ? "/" : asked.substr(0, slash);
    }
    const auto room = files::room_at(asked.empty() ? "." : asked);
    if (!room) return respond(disk_failure(room.error()));
    json answer = room_detail(room.value());
    answer["room"] = room.value().holds(size->get<std::uint64_t>());
    respond(Reply::value(answer));
  });

  // Removes ids off the main loop (unlinking a large file takes a while).
  const auto remove_all = [worker, library](std::vector<std::string> ids, const Responder& respond) {
    auto removed = std::make_shared<std::size_t>(0);
    worker(
        [at = library(), ids = std::move(ids), removed] {
          for (const auto& id : ids) *removed += at.remove(id) ? 1 : 0;
        },
        [removed, respond] {
          respond(Reply::value({{"removed", *removed}}));
        });
  };

  router.add_operation(protocol::kLibraryRemove,
                       [account, remove_all](const Invocation& call, const Responder& respond) {
                         if (!call.window || !call.window->alive()) return respond(window_gone());
                         const auto ids = call.args.find("ids");
                         if (ids == call.args.end() || !ids->is_array())
                           return respond(Reply::failure(ErrorCode::kBadRequest, "ids"));
                         const auto stale = call.args.find("stale");
                         const bool only_stale = stale != call.args.end() && stale->is_boolean() && stale->get<bool>();
                         std::vector<std::string> chosen;
                         for (const auto& id : *ids) {
                           // One id that is no library id refuses the whole call: nothing is removed.
                           if (!id.is_string() || !files::is_library_id(id.get<std::string>())) {
                             return respond(Reply::failure(ErrorCode::kBadRequest, "not a library id"));
                           }
                           if (only_stale && account->written(id.get<std::string>())) continue;
                           chosen.push_back(id.get<std::string>());
                         }
                         remove_all(std::move(chosen), respond);
                       });

  router.add_operation(protocol::kLibraryClear,
                       [account, library, remove_all](const Invocation& call, const Responder& respond) {
                         if (!call.window || !call.window->alive()) return respond(window_gone());
                         std::vector<std::string> chosen;
                         for (auto& id : library().ids()) {
                           if (!account->pending(id)) chosen.push_back(std::move(id));
                         }
                         remove_all(std::move(chosen), respond);
                       });

  router.add_operation(protocol::kLibraryList, [account, library](const Invocation& call, const Responder& respond) {
    if (!call.window || !call.window->alive()) return respond(window_gone());
    json ids = json::array();
    for (auto& id : library().ids()) {
      if (!account->written(id)) ids.push_back(std::move(id));
    }
    respond(Reply::value({{"ids", std::move(ids)}}));
  });
}

}  // namespace velmora::bridge
