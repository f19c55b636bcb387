#include "vault/js_values.h"

#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <regex>
#include <string>

namespace velmora::vault {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// strtod in the C locale whatever the process's locale (a desktop session's
// may write decimals with a comma); glibc rounds exactly and gives infinity
// past the largest double, as JavaScript does.
double c_strtod(const std::string& text) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return ::strtod_l(text.c_str(), nullptr, c_locale);
}

// The white space and line terminators that Number() trims, as UTF-8.
bool trim_one(std::string_view& text, bool from_front) {
  static constexpr std::string_view kSpaces[] = {
      "\t",           "\n",           "\v",           "\f",           "\r",           " ",
      "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
      "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
      "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
      "\xef\xbb\xbf"};
  for (std::string_view space : kSpaces) {
    if (from_front ? text.starts_with(space) : text.ends_with(space)) {
      text = from_front ? text.substr(space.size()) : text.substr(0, text.size() - space.size());
      return true;
    }
  }
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 0b, 0o and 0x literals of any length: the digits regrouped as hexadecimal,
// whose conversion by strtod rounds exactly as JavaScript does.
double radix_literal(std::string_view digits, int bits_per_digit) {
  if (digits.empty()) return kNaN;
  std::string bits;
  for (char c : digits) {
    int v;
    if (is_digit(c))
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return kNaN;
    if (v >= (1 << bits_per_digit)) return kNaN;
    for (int b = bits_per_digit - 1; b >= 0; --b) bits.push_back(((v >> b) & 1) ? '1' : '0');
  }
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex = "0x";
  for (std::size_t i = 0; i < bits.size(); i += 4)
    hex.push_back("0123456789abcdef"[std::stoi(bits.substr(i, 4), nullptr, 2)]);
  return c_strtod(hex);
}

// StrDecimalLiteral without its sign: digits with an optional fraction and
// exponent, or "Infinity".
bool is_decimal_literal(std::string_view s) {
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// ToString of an array element as Array.prototype.join writes it.
std::optional<std::string> joined_text(const nlohmann::ordered_json& value);

std::optional<std::string> element_text(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::string();
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) return joined_text(value);
  // A number's text reads back as the same number; objects become "[object Object]".
  return std::nullopt;
}

std::optional<std::string> joined_text(const nlohmann::ordered_json& value) {
  std::string text;
  bool first = true;
  for (const auto& element : value) {
    if (!first) text += ',';
    first = false;
    if (element.is_number()) {
      text += element.dump();
      continue;
    }
    const auto part = element_text(element);
    if (!part) return std::nullopt;
    text += *part;
  }
  return text;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr std::int64_t kMaxTimeMs = 8'640'000'000'000'000;

// The length of a month as the page finds it: the date of Date.UTC(year,
// month, 0), which reads years 0 to 99 as 1900 to 1999 and has no date (so no
// length) when that last day lies outside the time range.
std::optional<unsigned> page_days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::int64_t y = year >= 0 && year <= 99 ? year + 1900 : year;
  const unsigned days = month == 2 && is_leap(y) ? 29 : kDays[month - 1];
  const std::int64_t last_day_ms = days_from_civil(y, month, days) * 86'400'000;
  if (last_day_ms > kMaxTimeMs || last_day_ms < -kMaxTimeMs) return std::nullopt;
  return days;
}

// The local zone's offset from UTC, in milliseconds, at a UTC moment.
std::int64_t local_offset_ms(std::int64_t utc_ms) {
  const std::time_t seconds = static_cast<std::time_t>(std::floor(static_cast<double>(utc_ms) / 1000.0));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

// A local date-time as a UTC moment. Around a change of offset the offset in
// force before the change wins: for a time the clocks skipped and for one
// they showed twice, as JavaScript engines read them.
std::int64_t local_to_utc(std::int64_t local_ms) {
  constexpr std::int64_t kDay = 86'400'000;
  const std::int64_t before = local_offset_ms(local_ms - kDay);
  const std::int64_t after = local_offset_ms(local_ms + kDay);
  const std::int64_t early = local_ms - before;
  if (before == after) return early;
  const std::int64_t late = local_ms - after;
  const bool early_fits = early + local_offset_ms(early) == local_ms;
  const bool late_fits = late + local_offset_ms(late) == local_ms;
  return late_fits && !early_fits ? late : early;
}

}  // namespace

double js_string_to_number(std::string_view text) {
  while (trim_one(text, true)) {
  }
  while (trim_one(text, false)) {
  }
  if (text.empty()) return 0;
  if (text.size() > 2 && text[0] == '0') {
    switch (text[1]) {
      case 'x':
      case 'X':
        return radix_literal(text.substr(2), 4);
      case 'o':
      case 'O':
        return radix_literal(text.substr(2), 3);
      case 'b':
      case 'B':
        return radix_literal(text.substr(2), 1);
      default:
        break;
    }
  }
  std::string_view unsigned_part = text;
  bool negative = false;
  if (unsigned_part[0] == '+' || unsigned_part[0] == '-') {
    negative = unsigned_part[0] == '-';
    unsigned_part.remove_prefix(1);
  }
  if (unsigned_part == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  if (!is_decimal_literal(unsigned_part)) return kNaN;
  return c_strtod(std::string(text));
}

double js_number(const nlohmann::ordered_json& value) {
  if (value.is_null()) return 0;
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return js_string_to_number(value.get_ref<const std::string&>());
  if (value.is_array()) {
    // One element reads as that element; a number stays itself.
    if (value.size() == 1 && value[0].is_number()) return value[0].get<double>();
    const auto text = joined_text(value);
    return text ? js_string_to_number(*text) : kNaN;
  }
  return kNaN;
}

std::optional<std::int64_t> parse_moment(std::string_view text) {
  static const std::regex kIsoMoment(
      R"(^([+-]\d{6}|\d{4})(?:-(\d{2})(?:-(\d{2}))?)?(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|([+-])(\d{2}):(\d{2}))?)?$)");
  // No accepted form is longer; the length check also keeps long texts away from the regex engine.
  if (text.size() > 64) return std::nullopt;
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, kIsoMoment)) return std::nullopt;
  const auto number = [&](int group, long fallback) { return m[group].matched ? std::stol(m[group].str()) : fallback; };
  if (m[1].str() == "-000000") return std::nullopt;
  const std::int64_t year = std::stol(m[1].str());
  const long month = number(2, 1), day = number(3, 1), hour = number(4, 0), minute = number(5, 0);
  const long second = number(6, 0), off_h = number(10, 0), off_m = number(11, 0);
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59 || off_h > 23 || off_m > 59)
    return std::nullopt;
  if (m[3].matched) {
    const auto days = page_days_in_month(year, static_cast<unsigned>(month));
    if (!days || day < 1 || day > static_cast<long>(*days)) return std::nullopt;
  }
  long millis = 0;
  if (m[7].matched) millis = std::stol((m[7].str() + "00").substr(0, 3));

  std::int64_t ms = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86'400'000 +
                    ((hour * 60 + minute) * 60 + second) * 1000 + millis;
  if (m[8].matched) {
    const std::int64_t offset = (off_h * 60 + off_m) * 60'000;
    ms -= m[9].str() == "-" ? -offset : offset;
  } else if (m[4].matched) {
    ms = local_to_utc(ms);
  }
  if (ms > kMaxTimeMs || ms < -kMaxTimeMs) return std::nullopt;
  return ms;
}

std::string iso_timestamp(std::int64_t ms) {
  std::int64_t days = ms / 86'400'000;
  std::int64_t rest = ms % 86'400'000;
  if (rest < 0) rest += 86'400'000, --days;
  // Civil date from days since the epoch.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char year[16];
  if (y >= 0 && y <= 9999)
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(y));
  else
    std::snprintf(year, sizeof year, "%c%06lld", y < 0 ? '-' : '+', static_cast<long long>(y < 0 ? -y : y));
  char text[48];
  std::snprintf(text, sizeof text, "%s-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", year, m, d,
                static_cast<long long>(rest / 3'600'000), static_cast<long long>(rest / 60'000 % 60),
                static_cast<long long>(rest / 1000 % 60), static_cast<long long>(rest % 1000));
  return text;
}

}  // namespace velmora::vault
