#include "vault/vault_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vault/js_values.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::vault {
namespace {

// Ends the scan from deep inside the grammar; turned into the job's result at the top.
struct ScanStop {
  VaultError error;
};

constexpr unsigned char kReplacement[] = {0xef, 0xbf, 0xbd};

// Offset of the first '"', '\\' or control character in [p, end), or end.
const char* find_string_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1f);
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                      _mm_cmpeq_epi8(_mm_min_epu8(chunk, below_space), chunk));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
  }
  return end;
}

class Scanner {
 public:
  Scanner(InputFile& file, const JobControl& control)
      : file_(file), control_(control), buffer_(std::max<std::size_t>(control.piece_bytes, 64)) {
    p_ = end_ = buffer_.data();
  }

  ScannedVault run() {
    refill();
    if (available() >= 3 && std::memcmp(p_, "\xef\xbb\xbf", 3) == 0) p_ += 3;
    skip_space();
    if (peek() != '{') {
      parse_value(0);  // a JSON text that is not an object is still read whole, to tell "not JSON" apart
      skip_space();
      if (peek() != kEnd) unexpected();
      throw ScanStop{{Failure::kNotAVault, "the document is not a JSON object"}};
    }
    ++p_;
    skip_space();
    if (peek() == '}') {
      ++p_;
    } else {
      for (;;) {
        read_member();
        skip_space();
        const int c = take();
        if (c == '}') break;
        if (c != ',') unexpected(c);
        skip_space();
      }
    }
    skip_space();
    if (peek() != kEnd) unexpected();
    spend(0);
    control_.report(Stage::kReading, offset(), file_.size());
    return std::move(result_);
  }

 private:
  static constexpr int kEnd = -1;

  std::size_t available() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(p_ - buffer_.data()); }

  // Reads the next piece; false at the end of the file.
  bool refill() {
    if (control_.cancelled()) throw ScanStop{{Failure::kCancelled, "cancelled"}};
    base_ += static_cast<std::uint64_t>(end_ - buffer_.data());
    auto got = file_.read(buffer_);
    if (!got) throw ScanStop{got.error()};
    p_ = buffer_.data();
    end_ = p_ + got.value();
    control_.report(Stage::kReading, base_, file_.size());
    return got.value() > 0;
  }

  int peek() {
    if (p_ == end_ && !refill()) return kEnd;
    return static_cast<unsigned char>(*p_);
  }
  int take() {
    const int c = peek();
    if (c != kEnd) ++p_;
    return c;
  }

  [[noreturn]] void unexpected(int c = -2) {
    if (c == -2) c = peek();
    if (c == kEnd) throw ScanStop{{Failure::kTruncated, "the file ends before the JSON text does"}};
    char detail[96];
    std::snprintf(detail, sizeof detail, "unexpected byte 0x%02x at offset %llu", c,
                  static_cast<unsigned long long>(offset() - (p_ > buffer_.data() ? 1 : 0)));
    throw ScanStop{{Failure::kNotJson, detail}};
  }

  void expect(char wanted) {
    const int c = take();
    if (c != static_cast<unsigned char>(wanted)) unexpected(c);
  }

  // The bytes read so far besides the ciphertext's characters, against the
  // format's bound: checked as members are read, so an oversized document is
  // never held in memory, and once more at the end.
  void spend(std::size_t /*bytes*/) {
    if (offset() - ciphertext_chars_ > kMaxOutsideBytes) {
      throw ScanStop{{Failure::kNotAVault, "the document besides its ciphertext exceeds 1 MiB"}};
    }
  }

  void skip_space() {
    for (;;) {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
      if (p_ < end_) return;
      spend(0);
      if (!refill()) return;
    }
  }

  void read_member() {
    expect('"');
    const std::string name = read_string();
    skip_space();
    expect(':');
    skip_space();
    if (name != "ciphertext") {
      // operator[] keeps a repeated name's first place and takes its last value, as JSON.parse does.
      result_.members[name] = parse_value(1);
      return;
    }
    // A repeated name keeps its first place.
    if (!result_.has_ciphertext) result_.ciphertext_place = result_.members.size();
    result_.has_ciphertext = true;
    if (peek() == '"') {
      ++p_;
      result_.ciphertext = scan_long_string();
      ciphertext_chars_ += result_.ciphertext->end - result_.ciphertext->begin;
    } else {
      parse_value(1);
      result_.ciphertext.reset();
    }
  }

  static void enter(int depth) {
    if (depth > kMaxDepth) throw ScanStop{{Failure::kNotAVault, "the document nests deeper than 512 levels"}};
  }

  nlohmann::ordered_json parse_value(int depth) {
    spend(8);
    const int c = peek();
    switch (c) {
      case '"':
        ++p_;
        return read_string();
      case '{': {
        enter(depth);
        ++p_;
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        skip_space();
        if (peek() == '}') {
          ++p_;
          return object;
        }
        for (;;) {
          expect('"');
          std::string name = read_string();
          skip_space();
          expect(':');
          skip_space();
          object[name] = parse_value(depth + 1);
          skip_space();
          const int next = take();
          if (next == '}') return object;
          if (next != ',') unexpected(next);
          skip_space();
        }
      }
      case '[': {
        enter(depth);
        ++p_;
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        skip_space();
        if (peek() == ']') {
          ++p_;
          return array;
        }
        for (;;) {
          array.push_back(parse_value(depth + 1));
          skip_space();
          const int next = take();
          if (next == ']') return array;
          if (next != ',') unexpected(next);
          skip_space();
        }
      }
      case 't':
        read_word("true");
        return true;
      case 'f':
        read_word("false");
        return false;
      case 'n':
        read_word("null");
        return nullptr;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number();
        unexpected(c);
    }
  }

  void read_word(const char* word) {
    for (const char* w = word; *w != '\0'; ++w) expect(*w);
  }

  void read_digits(std::string& lexeme) {
    int c = peek();
    if (c < '0' || c > '9') unexpected(c);
    while (c >= '0' && c <= '9') {
      lexeme.push_back(static_cast<char>(take()));
      spend(1);
      c = peek();
    }
  }

  nlohmann::ordered_json read_number() {
    std::string lexeme;
    if (peek() == '-') lexeme.push_back(static_cast<char>(take()));
    if (peek() == '0') {
      lexeme.push_back(static_cast<char>(take()));
    } else {
      read_digits(lexeme);
    }
    bool integral = true;
    if (peek() == '.') {
      lexeme.push_back(static_cast<char>(take()));
      read_digits(lexeme);
      integral = false;
    }
    if (peek() == 'e' || peek() == 'E') {
      lexeme.push_back(static_cast<char>(take()));
      if (peek() == '+' || peek() == '-') lexeme.push_back(static_cast<char>(take()));
      read_digits(lexeme);
      integral = false;
    }
    // JavaScript keeps every number as a double; whole numbers that a double
    // holds exactly stay integers here so that they print as the page prints them.
    const double value = js_string_to_number(lexeme);
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (integral && value >= -kExact && value <= kExact && lexeme != "-0") {
      return static_cast<std::int64_t>(value);
    }
    return value;
  }

  static void append_utf8(std::string& text, std::uint32_t cp) {
    if (cp < 0x80) {
      text.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      text.push_back(static_cast<char>(0xc0 | (cp >> 6)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      text.push_back(static_cast<char>(0xe0 | (cp >> 12)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      text.push_back(static_cast<char>(0xf0 | (cp >> 18)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }

  std::uint32_t read_hex4() {
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = take();
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else
        unexpected(c);
      unit = (unit << 4) | static_cast<std::uint32_t>(v);
    }
    return unit;
  }

  // One non-ASCII character starting with `lead` (already taken), as the
  // WHATWG UTF-8 decoder reads it: a broken sequence becomes U+FFFD and the
  // byte that broke it is read again.
  void read_utf8(std::string& text, int lead) {
    int need = 0;
    int lower = 0x80, upper = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
      need = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
      need = 2, lower = lead == 0xe0 ? 0xa0 : 0x80, upper = lead == 0xed ? 0x9f : 0xbf;
    else if (lead >= 0xf0 && lead <= 0xf4)
      need = 3, lower = lead == 0xf0 ? 0x90 : 0x80, upper = lead == 0xf4 ? 0x8f : 0xbf;
    char bytes[4] = {static_cast<char>(lead)};
    int have = 1;
    for (; have <= need; ++have) {
      const int c = peek();
      if (c < lower || c > upper) break;
      bytes[have] = static_cast<char>(take());
      lower = 0x80;
      upper = 0xbf;
    }
    if (need > 0 && have == need + 1) {
      text.append(bytes, static_cast<std::size_t>(have));
    } else {
      text.append(reinterpret_cast<const char*>(kReplacement), 3);
    }
  }

  // A string's characters after its opening quote, decoded.
  std::string read_string() {
    std::string text;
    std::uint32_t pending_high = 0;  // a high surrogate waiting for its low half
    const auto flush_high = [&] {
      if (pending_high != 0) text.append(reinterpret_cast<const char*>(kReplacement), 3);
      pending_high = 0;
    };
    for (;;) {
      const std::size_t before = text.size();
      const int c = take();
      if (c == kEnd) unexpected(c);
      if (c == '"') {
        flush_high();
        spend(text.size() - before);
        return text;
      }
      if (c == '\\') {
        const int e = take();
        if (e == 'u') {
          const std::uint32_t unit = read_hex4();
          if (pending_high != 0 && unit >= 0xdc00 && unit <= 0xdfff) {
            append_utf8(text, 0x10000 + ((pending_high - 0xd800) << 10) + (unit - 0xdc00));
            pending_high = 0;
          } else {
            flush_high();
            if (unit >= 0xd800 && unit <= 0xdbff)
              pending_high = unit;
            else if (unit >= 0xdc00 && unit <= 0xdfff)
              text.append(reinterpret_cast<const char*>(kReplacement), 3);
            else
              append_utf8(text, unit);
          }
        } else {
          flush_high();
          switch (e) {
            case '"':
              text.push_back('"');
              break;
            case '\\':
              text.push_back('\\');
              break;
            case '/':
              text.push_back('/');
              break;
            case 'b':
              text.push_back('\b');
              break;
            case 'f':
              text.push_back('\f');
              break;
            case 'n':
              text.push_back('\n');
              break;
            case 'r':
              text.push_back('\r');
              break;
            case 't':
              text.push_back('\t');
              break;
            default:
              unexpected(e);
          }
        }
      } else {
        flush_high();
        if (c < 0x20) unexpected(c);
        if (c < 0x80)
          text.push_back(static_cast<char>(c));
        else
          read_utf8(text, c);
      }
      spend(text.size() - before);
    }
  }

  // The ciphertext's characters are only checked, never kept.
  StringSpan scan_long_string() {
    StringSpan span;
    span.begin = offset();
    for (;;) {
      p_ = find_string_stop(p_, end_);
      if (p_ == end_) {
        if (!refill()) unexpected(kEnd);
        continue;
      }
      const int c = take();
      if (c == '"') {
        span.end = offset() - 1;
        return span;
      }
      if (c != '\\') unexpected(c);
      span.escaped = true;
      const int e = take();
      if (e == 'u') {
        read_hex4();
      } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
        unexpected(e);
      }
    }
  }

  InputFile& file_;
  const JobControl& control_;
  std::vector<char> buffer_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t base_ = 0;              // file offset of buffer_[0]
  std::uint64_t ciphertext_chars_ = 0;  // characters of the ciphertext strings read so far
  ScannedVault result_;
};

}  // namespace

Outcome<ScannedVault> scan_vault(InputFile& file, const JobControl& control) {
  if (auto at_start = file.seek(0); !at_start) return at_start.error();
  try {
    Scanner scanner(file, control);
    return scanner.run();
  } catch (const ScanStop& stop) {
    return stop.error;
  }
}

}  // namespace velmora::vault
