// velmora-cli: seal, open and describe .vault files from a terminal or a
// script, on the same native sealer and opener the app uses. A program of
// its own beside `velmora` (which hands `velmora seal|open|info` to it): a
// script's run loads no GTK or WebKit, needs no display and does not take
// the app's profile.
#include <gio/gio.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/terminal.h"
#include "cli/words.h"
#include "vault/js_values.h"
#include "vault/kept_scan.h"
#include "vault/open.h"
#include "vault/rules.h"
#include "vault/seal.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vault::Failure;
using vault::VaultError;

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string dump(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

struct Run {
  Language language;
  Options options;

  std::string_view word(Word w) const { return words(language, w); }

  // A refusal or failure: its code and sentence, as JSON on standard output
  // with --json, as a line on standard error otherwise.
  int refuse(std::string_view code, const std::string& message) const {
    if (options.json) {
      ordered_json out;
      out["error"] = code;
      out["message"] = message;
      std::cout << dump(out) << std::endl;
    } else {
      std::cerr << "velmora-cli: " << message << std::endl;
    }
    return kRefused;
  }

  int refuse(const VaultError& error) const {
    std::string message;
    switch (error.failure) {
      case Failure::kWrongPassword:
        message = word(Word::kFailWrongPassword);
        break;
      case Failure::kExpired:
        message = word(Word::kFailExpired);
        break;
      case Failure::kExhausted:
        message = word(Word::kFailExhausted);
        break;
      case Failure::kNotJson:
      case Failure::kTruncated:
      case Failure::kNotAVault:
        message = format(word(Word::kFailNotAVault), options.input);
        break;
      case Failure::kDamaged:
        message = word(Word::kFailDamaged);
        break;
      case Failure::kCancelled:
        message = word(Word::kFailCancelled);
        break;
      case Failure::kNoSpace:
        message = word(Word::kFailNoSpace);
        break;
      case Failure::kNotPrivate:
      case Failure::kIo:
        message = format(word(Word::kFailIo), error.detail);
        break;
      case Failure::kBadRequest:
        message = error.detail;
        break;
    }
    return refuse(vault::failure_code(error.failure), message);
  }

  int usage(const std::string& message) const {
    if (options.json) {
      ordered_json out;
      out["error"] = "usage";
      out["message"] = message;
      std::cout << dump(out) << std::endl;
    }
    std::cerr << "velmora-cli: " << message << "\n" << word(Word::kUsageHint) << std::endl;
    return kUsage;
  }

  // The password: from the descriptor or file the options name, else asked on the terminal.
  std::optional<std::string> password(bool confirm, int& status) const {
    PasswordRead read;
    if (options.password_fd) {
      read = password_from_fd(*options.password_fd, language);
    } else if (options.password_file) {
      read = password_from_file(*options.password_file, language);
    } else {
      read = password_from_terminal(confirm, language);
    }
    if (read.interrupted) {
      status = refuse(VaultError{Failure::kCancelled, "cancelled"});
    } else if (!read.password) {
      status = read.usage_error ? usage(read.failure) : refuse("password", read.failure);
    }
    return read.password;
  }

  vault::JobControl control(ProgressBar& bar) const {
    vault::JobControl job;
    job.cancel = &g_interrupted;
    job.on_progress = [&bar](const vault::Progress& p) { bar.report(p); };
    return job;
  }

  // Refuses an output that exists (without --force) or that is the input itself.
  std::optional<int> check_output(const std::string& output) const {
    std::error_code error;
    if (fs::equivalent(options.input, output, error)) return refuse("same-file", std::string(word(Word::kSameFile)));
    if (!options.force && fs::exists(fs::symlink_status(output, error))) {
      return refuse("exists", format(word(Word::kOutputExists), output));
    }
    return std::nullopt;
  }

  int seal();
  int open();
  int info();
};

// Characters as the page counts a password's length: UTF-16 code units.
std::size_t utf16_length(const std::string& text) {
  std::size_t units = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The media type a browser would give a file of this name; empty when unknown.
std::string media_type_of(const std::string& name) {
  g_autofree char* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
  g_autofree char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  if (!mime || std::strcmp(mime, "application/octet-stream") == 0) return {};
  return mime;
}

// The password's NFC and NFD forms that differ from it (see engine/password-forms.js).
std::vector<std::string> other_forms(const std::string& password) {
  std::vector<std::string> forms;
  if (!g_utf8_validate(password.data(), static_cast<gssize>(password.size()), nullptr)) return forms;
  for (const GNormalizeMode mode : {G_NORMALIZE_NFC, G_NORMALIZE_NFD}) {
    g_autofree char* form = g_utf8_normalize(password.data(), static_cast<gssize>(password.size()), mode);
    if (form && password != form && (forms.empty() || forms[0] != form)) forms.emplace_back(form);
  }
  return forms;
}

// A file name from a vault, usable in a folder: its last part, without
// control characters; the vault's own name without ".vault" when nothing is left.
std::string safe_name(const ordered_json& members, const std::string& vault_path) {
  std::string name;
  if (const auto found = members.find("fileName"); found != members.end() && found->is_string()) {
    const std::string& whole = found->get_ref<const std::string&>();
    for (const unsigned char c :
         whole.substr(whole.find_last_of('/') == std::string::npos ? 0 : whole.find_last_of('/') + 1)) {
      if (c >= 0x20 && c != 0x7f) name += static_cast<char>(c);
    }
  }
  if (name.empty() || name == "." || name == "..") {
    name = fs::path(vault_path).filename().string();
    if (name.size() > 6 && name.ends_with(".vault")) name.resize(name.size() - 6);
    name += ".out";
  }
  return name;
}

std::string size_text(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  double value = bytes;
  while (value >= 1024 && unit < 4) value /= 1024, ++unit;
  char text[64];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s (%.0f B)", value, kUnits[unit], bytes);
  }
  return text;
}

int Run::seal() {
  const std::string output = options.output.empty() ? options.input + ".vault" : options.output;
  const Expiry expiry = expiry_from(options, wall_clock_ms());
  switch (expiry.refusal) {
    case Expiry::Refusal::kUnreadable:
      return usage(format(word(Word::kExpiryUnreadable),
                          options.expires_in ? *options.expires_in : options.expires_at.value_or("")));
    case Expiry::Refusal::kPast:
      return usage(std::string(word(Word::kExpiryPast)));
    case Expiry::Refusal::kTooFar:
      return usage(std::string(word(Word::kExpiryTooFar)));
    case Expiry::Refusal::kNone:
      break;
  }
  std::error_code error;
  if (!fs::is_regular_file(options.input, error)) {
    return refuse(VaultError{
        Failure::kIo,
        options.input + ": " + (fs::exists(options.input, error) ? "not a regular file" : std::strerror(ENOENT))});
  }
  if (auto refused = check_output(output)) return *refused;
  int status = kDone;
  auto password = this->password(true, status);
  if (!password) return status;
  if (password->empty()) return refuse("password", std::string(word(Word::kPasswordEmpty)));
  if (utf16_length(*password) < 6) return refuse("password", std::string(word(Word::kPasswordShort)));

  vault::SealRequest request;
  request.source_path = options.input;
  request.target_path = output;
  request.password = std::move(*password);
  request.key_length = options.key_length;
  request.file_name = fs::path(options.input).filename().string();
  request.mime_type = options.media_type.empty() ? media_type_of(request.file_name) : options.media_type;
  if (expiry.moment) request.expires_at = vault::iso_timestamp(*expiry.moment);
  request.max_opens = options.max_opens;
  ProgressBar bar(language, true, !options.json && standard_error_is_terminal());
  auto sealed = vault::seal_file(request, control(bar));
  bar.finish();
  if (!sealed) return refuse(sealed.error());
  if (options.json) {
    ordered_json out;
    out["vault"] = output;
    out["members"] = sealed.value().members;
    std::cout << dump(out) << std::endl;
  } else {
    std::cout << format(word(Word::kSealed), output) << std::endl;
  }
  return kDone;
}

// Starts the app with the vault, as `velmora FILE.vault` does: a running app
// opens it in a new window's Open view, where its library's record governs.
int hand_to_app(const Run& run) {
  std::error_code error;
  const std::string vault = fs::absolute(run.options.input, error).string();
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string app = "velmora";
  if (n > 0) {
    const fs::path beside = fs::path(std::string(self, static_cast<std::size_t>(n))).parent_path() / "velmora";
    if (::access(beside.c_str(), X_OK) == 0) app = beside.string();
  }
  if (!run.options.json) std::cerr << format(run.word(Word::kHandedToApp), vault) << std::endl;
  std::cout.flush();
  const char* argv[] = {app.c_str(), "--", vault.c_str(), nullptr};
  ::execvp(argv[0], const_cast<char* const*>(argv));
  return run.refuse("app", format(run.word(Word::kAppUnreachable), std::strerror(errno)));
}

int Run::open() {
  ProgressBar bar(language, false, !options.json && standard_error_is_terminal());
  // The scan is kept for the open, which then reads only the ciphertext, as the app's open does.
  auto scanned = vault::scan_vault_file(options.input, control(bar));
  bar.finish();
  if (!scanned) return refuse(scanned.error());
  auto kept = std::make_shared<const vault::KeptScan>(std::move(scanned.value()));
  const auto members = std::optional<ordered_json>(kept->vault.members);
  if (auto refusal = vault::check_rules(members.value(), wall_clock_ms())) return refuse(*refusal);
  // The app's library keeps the open count of a limited vault; the command
  // line cannot read it, so such a vault is opened where it is counted.
  const double max_opens = vault::read_count(members.value(), "maxOpens");
  if (options.in_app) return hand_to_app(*this);
  if (max_opens > 0) {
    char count[32];
    std::snprintf(count, sizeof count, "%.0f", max_opens);
    return refuse("counted-in-app", format(word(Word::kCountedInApp), count, options.input));
  }
  const std::string output =
      options.output.empty()
          ? (fs::path(options.input).parent_path() / safe_name(members.value(), options.input)).string()
          : options.output;
  if (auto refused = check_output(output)) return *refused;
  int status = kDone;
  auto password = this->password(false, status);
  if (!password) return status;

  vault::OpenRequest request;
  request.vault_path = options.input;
  request.target_path = output;
  request.password_forms = other_forms(*password);
  request.password = std::move(*password);
  request.now_ms = wall_clock_ms();
  request.kept_scan = kept;
  auto opened = vault::open_vault(request, control(bar));
  bar.finish();
  if (!opened) return refuse(opened.error());
  if (options.json) {
    ordered_json out;
    out["file"] = output;
    out["size"] = opened.value().size;
    out["members"] = opened.value().members;
    std::cout << dump(out) << std::endl;
  } else {
    std::cout << format(word(Word::kOpened), output) << std::endl;
  }
  return kDone;
}

int Run::info() {
  vault::JobControl job;
  job.cancel = &g_interrupted;
  auto read = vault::read_vault_members(options.input, job);
  if (!read) return refuse(read.error());
  const ordered_json& members = read.value();
  if (auto refusal = vault::check_rules(members, wall_clock_ms()); refusal && refusal->failure == Failure::kNotAVault) {
    return refuse(*refusal);
  }
  const double max_opens = vault::read_count(members, "maxOpens");
  const double opened = vault::read_count(members, "openCount");
  const bool expired = vault::is_expired(members, wall_clock_ms());
  const auto text = [&](const char* name) -> std::string {
    const auto found = members.find(name);
    return found != members.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  if (options.json) {
    ordered_json out;
    for (const char* name : {"fileName", "mimeType", "size", "createdAt", "expiresAt", "maxOpens", "openCount",
                             "keyLength", "id", "version", "format", "algorithm"}) {
      if (const auto found = members.find(name); found != members.end()) out[name] = *found;
    }
    out["expired"] = expired;
    out["opensLeft"] = max_opens > 0 ? ordered_json(std::max(0.0, max_opens - opened)) : ordered_json(nullptr);
    std::cout << dump(out) << std::endl;
    return kDone;
  }
  const auto line = [&](Word label, const std::string& value) {
    std::cout << words(language, label) << ": " << value << "\n";
  };
  line(Word::kInfoName, text("fileName"));
  line(Word::kInfoType, text("mimeType"));
  line(Word::kInfoSize, size_text(vault::read_count(members, "size")));
  line(Word::kInfoCreated, text("createdAt"));
  const std::string expires = text("expiresAt");
  line(Word::kInfoExpires,
       expires.empty() ? std::string(word(Word::kInfoNever))
                       : expires + (expired ? " (" + std::string(word(Word::kInfoExpired)) + ")" : std::string()));
  char opens[96];
  if (max_opens > 0) {
    std::snprintf(opens, sizeof opens, "%.0f / %.0f", opened, max_opens);
    line(Word::kInfoOpens,
         std::string(opens) +
             (opened >= max_opens ? " (" + std::string(word(Word::kInfoNoOpensLeft)) + ")" : std::string()));
  } else {
    line(Word::kInfoOpens, std::string(word(Word::kInfoUnlimited)));
  }
  const auto key = members.find("keyLength");
  line(Word::kInfoKey, "AES-" + (key != members.end() && key->is_number() ? key->dump() : std::string("256")) + "-GCM");
  std::cout.flush();
  return kDone;
}

std::string usage_message(Language language, const UsageError& error) {
  Word word = Word::kUsageUnknownOption;
  switch (error.why) {
    case UsageError::Why::kUnknownVerb:
      word = Word::kUsageUnknownVerb;
      break;
    case UsageError::Why::kUnknownOption:
      word = Word::kUsageUnknownOption;
      break;
    case UsageError::Why::kMissingValue:
      word = Word::kUsageMissingValue;
      break;
    case UsageError::Why::kBadValue:
      word = Word::kUsageBadValue;
      break;
    case UsageError::Why::kMissingFile:
      word = Word::kUsageMissingFile;
      break;
    case UsageError::Why::kExtraArgument:
      word = Word::kUsageExtraArgument;
      break;
    case UsageError::Why::kConflict:
      word = Word::kUsageConflict;
      break;
  }
  return format(words(language, word), error.what);
}

int run(int argc, char** argv) {
  const Language language = language_from_environment();
  std::vector<std::string> args(argv + 1, argv + argc);
  const Parsed parsed = parse_options(args);
  if (parsed.error) {
    Run failed{language, {}};
    failed.options.json = std::find(args.begin(), args.end(), "--json") != args.end();
    return failed.usage(usage_message(language, *parsed.error));
  }
  Run run{language, *parsed.options};
  switch (run.options.verb) {
    case Verb::kVersion:
      std::cout << "velmora-cli " VELMORA_VERSION << std::endl;
      return kDone;
    case Verb::kHelp: {
      const std::string& topic = run.options.help_topic;
      Word help = Word::kHelpAll;
      if (topic == "seal") help = Word::kHelpSeal;
      if (topic == "open") help = Word::kHelpOpen;
      if (topic == "info") help = Word::kHelpInfo;
      if (!topic.empty() && help == Word::kHelpAll) {
        return run.usage(usage_message(language, {UsageError::Why::kUnknownVerb, topic}));
      }
      std::cout << run.word(help);
      return args.empty() ? kUsage : kDone;
    }
    case Verb::kSeal:
    case Verb::kOpen:
    case Verb::kInfo:
      break;
  }
  catch_interrupts();
  if (run.options.verb == Verb::kSeal) return run.seal();
  if (run.options.verb == Verb::kOpen) return run.open();
  return run.info();
}

}  // namespace
}  // namespace velmora::cli

int main(int argc, char** argv) {
  try {
    return velmora::cli::run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velmora-cli: %s\n", error.what());
    return 1;
  }
}
