// velmora-vault-tool: seals and opens .vault files from the command line, for
// tests and benchmarks. The password never comes from the arguments (other
// users can read those): it is read from an environment variable or a file
// descriptor, byte for byte.
//
//   velmora-vault-tool seal SOURCE TARGET.vault [--key-length 128|192|256] [--name NAME]
//                      [--type MEDIA-TYPE] [--expires-at TIMESTAMP] [--max-opens N] PASSWORD [--progress]
//   velmora-vault-tool open VAULT TARGET [--now MILLISECONDS] [--staging DIR] PASSWORD [--progress]
//   velmora-vault-tool members VAULT
// where PASSWORD is --password-env NAME or --password-fd N.
//
// Prints one line of JSON: the members (and, for open, the size written), or
// {"error": CODE, "detail": TEXT}. Exit status: 0 done, 1 refused or failed,
// 2 wrong usage. SIGINT and SIGTERM cancel the job, which then leaves nothing behind.
#include <signal.h>
#include <unistd.h>
#include <exception>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "vault/open.h"
#include "vault/seal.h"

namespace {

using velmora::vault::VaultError;

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_signal(int) { g_cancel.store(true); }

int usage(const std::string& why) {
  std::cerr << "velmora-vault-tool: " << why << "\n"
            << "usage: velmora-vault-tool seal SOURCE TARGET [options] (--password-env NAME | --password-fd N)\n"
            << "       velmora-vault-tool open VAULT TARGET [--now MS] [--staging DIR] (--password-env NAME | "
               "--password-fd N)\n"
            << "       velmora-vault-tool members VAULT\n";
  return 2;
}

int fail(const VaultError& error) {
  nlohmann::ordered_json out;
  out["error"] = velmora::vault::failure_code(error.failure);
  out["detail"] = error.detail;
  std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
  return 1;
}

bool read_password(const std::map<std::string, std::string>& options, std::string& password, std::string& why) {
  if (const auto env = options.find("--password-env"); env != options.end()) {
    const char* value = std::getenv(env->second.c_str());
    if (value == nullptr) {
      why = "the environment variable " + env->second + " is not set";
      return false;
    }
    password = value;
    return true;
  }
  if (const auto fd_option = options.find("--password-fd"); fd_option != options.end()) {
    const int fd = std::atoi(fd_option->second.c_str());
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = "cannot read the password from descriptor " + fd_option->second;
        return false;
      }
      if (n == 0) break;
      password.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  why = "give the password with --password-env NAME or --password-fd N";
  return false;
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool show_progress = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--progress") {
      show_progress = true;
    } else if (arg.starts_with("--")) {
      if (i + 1 >= argc) return usage(arg + " needs a value");
      options[arg] = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return usage("no command");
  const std::string& command = positional[0];

  struct sigaction action {};
  action.sa_handler = on_signal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  velmora::vault::JobControl control;
  control.cancel = &g_cancel;
  if (show_progress) {
    control.on_progress = [](const velmora::vault::Progress& p) {
      static const char* const kStages[] = {"reading", "deriving", "writing"};
      std::fprintf(stderr, "%s %llu %llu\n", kStages[static_cast<int>(p.stage)],
                   static_cast<unsigned long long>(p.done), static_cast<unsigned long long>(p.total));
    };
  }

  if (command == "members") {
    if (positional.size() != 2) return usage("members takes one vault");
    auto members = velmora::vault::read_vault_members(positional[1], control);
    if (!members) return fail(members.error());
    std::cout << members.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    return 0;
  }
  if (command != "seal" && command != "open") return usage("unknown command " + command);
  if (positional.size() != 3) return usage(command + " takes a source and a target");
  std::string password, why;
  if (!read_password(options, password, why)) return usage(why);

  try {
    if (command == "seal") {
      velmora::vault::SealRequest request;
      request.source_path = positional[1];
      request.target_path = positional[2];
      request.password = std::move(password);
      if (auto o = options.find("--key-length"); o != options.end()) request.key_length = std::stoi(o->second);
      request.file_name = options.contains("--name") ? options["--name"]
                                                     : std::filesystem::path(request.source_path).filename().string();
      if (auto o = options.find("--type"); o != options.end()) request.mime_type = o->second;
      if (auto o = options.find("--expires-at"); o != options.end()) request.expires_at = o->second;
      if (auto o = options.find("--max-opens"); o != options.end()) request.max_opens = std::stoull(o->second);
      auto sealed = velmora::vault::seal_file(request, control);
      if (!sealed) return fail(sealed.error());
      std::cout << sealed.value().members.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                << std::endl;
      return 0;
    }
    velmora::vault::OpenRequest request;
    request.vault_path = positional[1];
    request.target_path = positional[2];
    request.password = std::move(password);
    // As the app opens: decrypted first into a private folder, then placed at the target.
    if (auto o = options.find("--staging"); o != options.end()) request.staging_folder = o->second;
    request.now_ms =
        options.contains("--now")
            ? std::stoll(options["--now"])
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    auto opened = velmora::vault::open_vault(request, control);
    if (!opened) return fail(opened.error());
    nlohmann::ordered_json out;
    out["size"] = opened.value().size;
    out["members"] = opened.value().members;
    std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    return 0;
  } catch (const std::logic_error&) {
    return usage("a numeric option is not a number");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-vault-tool: %s\n", e.what());
    return 1;
  }
}
