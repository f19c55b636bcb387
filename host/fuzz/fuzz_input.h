// Splits one fuzzer input into the separate fields a parser takes: each field
// ends at a 0x00 byte (the last one at the end of the input), so a seed file
// reads as its fields joined by NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next field, or nullopt once the input is used up.
  std::optional<std::string> field() {
    if (done_) return std::nullopt;
    const auto end = rest_.find('\0');
    std::string out(rest_.substr(0, end));
    if (end == std::string_view::npos) {
      done_ = true;
      rest_ = {};
    } else {
      rest_.remove_prefix(end + 1);
    }
    return out;
  }
  std::string text() { return field().value_or(""); }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Stops the run with the property that failed, so libFuzzer saves the input.
[[noreturn]] void violated(const char* property, std::string_view input);
#define VELMORA_FUZZ_CHECK(condition, input)                        \
  do {                                                              \
    if (!(condition)) ::velmora::fuzz::violated(#condition, input); \
  } while (0)

}  // namespace velmora::fuzz
