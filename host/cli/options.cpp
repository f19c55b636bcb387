#include "cli/options.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <regex>

namespace velmora::cli {
namespace {

using Why = UsageError::Why;

bool whole(const std::string& text, std::uint64_t& out) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return err == std::errc() && end == text.data() + text.size();
}

}  // namespace

Parsed parse_options(std::span<const std::string> args) {
  Options o;
  if (args.empty()) return {o, std::nullopt};
  const std::string& verb = args[0];
  if (verb == "seal") {
    o.verb = Verb::kSeal;
  } else if (verb == "open") {
    o.verb = Verb::kOpen;
  } else if (verb == "info") {
    o.verb = Verb::kInfo;
  } else if (verb == "help" || verb == "--help" || verb == "-h") {
    o.verb = Verb::kHelp;
    if (args.size() > 1) o.help_topic = args[1];
    return {o, std::nullopt};
  } else if (verb == "--version") {
    o.verb = Verb::kVersion;
    return {o, std::nullopt};
  } else {
    return {std::nullopt, UsageError{Why::kUnknownVerb, verb}};
  }

  bool options_end = false;
  bool have_input = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::string& into) -> std::optional<UsageError> {
      if (i + 1 >= args.size()) return UsageError{Why::kMissingValue, arg};
      into = args[++i];
      return std::nullopt;
    };
    std::string v;
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      if (have_input) return {std::nullopt, UsageError{Why::kExtraArgument, arg}};
      o.input = arg;
      have_input = true;
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      Options help;
      help.verb = Verb::kHelp;
      help.help_topic = verb;
      return {help, std::nullopt};
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--force" || arg == "-f") {
      o.force = true;
    } else if (arg == "-o" || arg == "--output") {
      if (auto e = value(o.output)) return {std::nullopt, e};
      if (o.output.empty()) return {std::nullopt, UsageError{Why::kBadValue, arg}};
    } else if (arg == "--password-fd") {
      if (auto e = value(v)) return {std::nullopt, e};
      std::uint64_t fd = 0;
      if (!whole(v, fd) || fd > 1'000'000) return {std::nullopt, UsageError{Why::kBadValue, arg}};
      o.password_fd = static_cast<int>(fd);
    } else if (arg == "--password-file") {
      if (auto e = value(v)) return {std::nullopt, e};
      if (v.empty()) return {std::nullopt, UsageError{Why::kBadValue, arg}};
      o.password_file = v;
    } else if (o.verb == Verb::kSeal && arg == "--key-length") {
      if (auto e = value(v)) return {std::nullopt, e};
      if (v != "128" && v != "192" && v != "256") return {std::nullopt, UsageError{Why::kBadValue, arg}};
      o.key_length = std::stoi(v);
    } else if (o.verb == Verb::kSeal && arg == "--expires-in") {
      if (auto e = value(v)) return {std::nullopt, e};
      o.expires_in = v;
    } else if (o.verb == Verb::kSeal && arg == "--expires-at") {
      if (auto e = value(v)) return {std::nullopt, e};
      o.expires_at = v;
    } else if (o.verb == Verb::kSeal && arg == "--max-opens") {
      if (auto e = value(v)) return {std::nullopt, e};
      // Counts are doubles in the page: 2^53 at most.
      if (!whole(v, o.max_opens) || o.max_opens > (std::uint64_t{1} << 53)) {
        return {std::nullopt, UsageError{Why::kBadValue, arg}};
      }
    } else if (o.verb == Verb::kSeal && arg == "--type") {
      if (auto e = value(o.media_type)) return {std::nullopt, e};
    } else if (o.verb == Verb::kOpen && arg == "--in-app") {
      o.in_app = true;
    } else {
      return {std::nullopt, UsageError{Why::kUnknownOption, arg}};
    }
  }
  if (!have_input) return {std::nullopt, UsageError{Why::kMissingFile, verb}};
  if (o.expires_in && o.expires_at) return {std::nullopt, UsageError{Why::kConflict, "--expires-in --expires-at"}};
  if (o.password_fd && o.password_file) {
    return {std::nullopt, UsageError{Why::kConflict, "--password-fd --password-file"}};
  }
  if (o.verb == Verb::kInfo && (o.password_fd || o.password_file || !o.output.empty() || o.force)) {
    return {std::nullopt, UsageError{Why::kUnknownOption, "info"}};
  }
  return {o, std::nullopt};
}

std::optional<std::int64_t> parse_duration(const std::string& text) {
  static const std::regex kDuration(R"(^(?:(\d{1,6})d)?(?:(\d{1,6})h)?(?:(\d{1,8})m)?(?:(\d{1,10})s)?$)");
  std::smatch m;
  if (text.empty() || !std::regex_match(text, m, kDuration)) return std::nullopt;
  const std::int64_t units[] = {86'400'000, 3'600'000, 60'000, 1'000};
  std::int64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    if (m[i + 1].matched) total += std::stoll(m[i + 1].str()) * units[i];
  }
  return total;
}

std::optional<std::int64_t> parse_moment_text(const std::string& text) {
  static const std::regex kMoment(
      R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-](\d{2}):(\d{2}))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, kMoment)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = std::stoi(m[1]) - 1900;
  tm.tm_mon = std::stoi(m[2]) - 1;
  tm.tm_mday = std::stoi(m[3]);
  tm.tm_hour = std::stoi(m[4]);
  tm.tm_min = std::stoi(m[5]);
  tm.tm_sec = m[6].matched ? std::stoi(m[6]) : 0;
  if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59) return std::nullopt;
  const std::tm asked = tm;
  std::time_t seconds;
  if (m[7].matched) {
    seconds = timegm(&tm);
    if (m[7] != "Z") {
      if (std::stoi(m[8]) > 23 || std::stoi(m[9]) > 59) return std::nullopt;
      const int offset = (std::stoi(m[8]) * 60 + std::stoi(m[9])) * 60;
      seconds += m[7].str()[0] == '+' ? -offset : offset;
    }
  } else {
    tm.tm_isdst = -1;
    seconds = std::mktime(&tm);
  }
  // mktime and timegm roll impossible dates over (February 30 into March):
  // such a text is not a date.
  if (tm.tm_mday != asked.tm_mday || tm.tm_mon != asked.tm_mon || tm.tm_year != asked.tm_year) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

Expiry expiry_from(const Options& options, std::int64_t now_ms) {
  Expiry expiry;
  if (options.expires_in) {
    const auto ms = parse_duration(*options.expires_in);
    if (!ms) return {std::nullopt, Expiry::Refusal::kUnreadable};
    expiry.moment = now_ms + *ms;
  } else if (options.expires_at) {
    expiry.moment = parse_moment_text(*options.expires_at);
    if (!expiry.moment) return {std::nullopt, Expiry::Refusal::kUnreadable};
  } else {
    return expiry;
  }
  if (*expiry.moment <= now_ms) return {std::nullopt, Expiry::Refusal::kPast};
  if (*expiry.moment > now_ms + kMaxExpiryMs) return {std::nullopt, Expiry::Refusal::kTooFar};
  return expiry;
}

}  // namespace velmora::cli
