// The command line of velmora-cli: its subcommands and options, read into a
// plain value, and the moments and durations it accepts. No I/O here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::cli {

enum class Verb { kSeal, kOpen, kInfo, kHelp, kVersion };

struct Options {
  Verb verb = Verb::kHelp;
  std::string help_topic;  // the subcommand whose help was asked for; empty: all
  std::string input;       // the file to seal, or the vault to open or describe
  std::string output;      // -o; empty: the default beside the input
  int key_length = 256;
  std::optional<std::string> expires_in;  // --expires-in, as given
  std::optional<std::string> expires_at;  // --expires-at, as given
  std::uint64_t max_opens = 0;
  std::optional<int> password_fd;
  std::optional<std::string> password_file;
  std::string media_type;  // --type; empty: guessed from the name
  bool json = false;
  bool force = false;   // replace an existing output
  bool in_app = false;  // open: hand the vault to the app's window
};

// What went wrong with the arguments: the option (or argument) at fault and
// why, for the usage message; the process ends with status 2.
struct UsageError {
  enum class Why { kUnknownVerb, kUnknownOption, kMissingValue, kBadValue, kMissingFile, kExtraArgument, kConflict };
  Why why;
  std::string what;
};

struct Parsed {
  std::optional<Options> options;
  std::optional<UsageError> error;
};

// Reads the arguments after the program's name.
Parsed parse_options(std::span<const std::string> args);

// "90m", "2h", "1d", "1h30m", "45s": milliseconds, or nothing when the text is not such a duration.
std::optional<std::int64_t> parse_duration(const std::string& text);

// "2027-01-04T18:30", with optional seconds, optional ":" or " " instead of
// "T", and an optional "Z" or "+hh:mm"/"-hh:mm" offset (none: local time):
// milliseconds since the epoch, or nothing when it is not a real moment.
std::optional<std::int64_t> parse_moment_text(const std::string& text);

// The expiry to seal with at `now_ms`: the moment, or a reason to refuse it.
// The app allows an expiry up to 24 hours ahead; a moment that has passed is
// refused rather than silently dropped.
struct Expiry {
  std::optional<std::int64_t> moment;
  enum class Refusal { kNone, kUnreadable, kPast, kTooFar } refusal = Refusal::kNone;
};
inline constexpr std::int64_t kMaxExpiryMs = 24LL * 60 * 60 * 1000;
Expiry expiry_from(const Options& options, std::int64_t now_ms);

}  // namespace velmora::cli
