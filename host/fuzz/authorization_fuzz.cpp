// Call authorisation: whatever the headers say, a call is allowed only with
// the exact key, from window "main", from the private origin, for an
// operation the host has and grants.
#include <string>

#include "bridge/authorization.h"
#include "bridge/permission_set.h"
#include "fuzz_input.h"

namespace {

const velmora::bridge::CallKey& key() {
  static const auto k = velmora::bridge::CallKey::from_bytes(
      {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::bridge;
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  velmora::fuzz::FuzzInput in(data, size);
  // Fields: flags, key, window label, Origin, Referer, operation.
  const std::string flags = in.text();
  const auto presented = in.field();
  const std::string label = in.text();
  const auto origin = in.field();
  const auto referer = in.field();
  const std::string operation = in.text();
  const bool has_key = flags.find('k') != std::string::npos;
  const bool has_origin = flags.find('o') != std::string::npos;
  const bool has_referer = flags.find('r') != std::string::npos;
  const bool known = flags.find('x') != std::string::npos;
  const bool own = flags.find('a') != std::string::npos;

  const std::optional<std::string> shown_key = has_key ? presented : std::nullopt;
  const auto shown_origin = has_origin ? origin : std::nullopt;
  const auto shown_referer = has_referer ? referer : std::nullopt;
  const bool private_origin = from_private_origin(shown_origin, shown_referer);
  if (shown_origin) VELMORA_FUZZ_CHECK(private_origin == (*shown_origin == kPrivateOrigin), whole);
  if (!shown_origin && !shown_referer) VELMORA_FUZZ_CHECK(!private_origin, whole);

  if (presented) VELMORA_FUZZ_CHECK(key().matches(*presented) == (*presented == key().page_form()), whole);

  const Caller caller{shown_key, label, private_origin};
  const auto verdict = authorize(
      key(), caller, operation, [&](std::string_view) { return known || own; }, [&](std::string_view) { return own; });
  if (verdict.verdict == Verdict::kAllowed) {
    VELMORA_FUZZ_CHECK(shown_key && *shown_key == key().page_form(), whole);
    VELMORA_FUZZ_CHECK(label == kGrantedWindow, whole);
    VELMORA_FUZZ_CHECK(private_origin, whole);
    VELMORA_FUZZ_CHECK(own || permission_set_grants(operation), whole);
    VELMORA_FUZZ_CHECK(verdict.message.empty(), whole);
  } else {
    VELMORA_FUZZ_CHECK(!verdict.message.empty(), whole);
  }
  if (!shown_key || !key().matches(*shown_key)) VELMORA_FUZZ_CHECK(verdict.verdict == Verdict::kBadKey, whole);
  return 0;
}
