// The argument objects of the native vault operations (vault.seal,
// vault.open, vault.members, vault.cancel): no input may make reading them
// throw, and what they accept keeps the request's rules.
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/vault_call_args.h"
#include "fuzz_input.h"
#include "vault/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto args = nlohmann::json::parse(input, nullptr, false);
  if (args.is_discarded()) return 0;

  if (const auto seal = velmora::bridge::read_seal_call(args)) {
    const auto& call = seal.value();
    VELMORA_FUZZ_CHECK(!call.job.empty() && !call.token.empty() && !call.target.empty(), input);
    const int bits = call.request.key_length;
    VELMORA_FUZZ_CHECK(bits == 128 || bits == 192 || bits == 256, input);
    // What the bridge takes, the opener opens (vault/limits.h).
    VELMORA_FUZZ_CHECK(
        !velmora::vault::seal_members_fault(call.request.file_name, call.request.mime_type, call.request.expires_at),
        input);
  } else {
    VELMORA_FUZZ_CHECK(!seal.error().empty(), input);
  }
  if (const auto open = velmora::bridge::read_open_call(args)) {
    const auto& call = open.value();
    // The target may come later, at the commit.
    VELMORA_FUZZ_CHECK(!call.job.empty() && !call.token.empty(), input);
    VELMORA_FUZZ_CHECK(!call.request.governing_record || call.request.governing_record->is_object(), input);
  }
  if (const auto token = velmora::bridge::read_text_member(args, "token")) {
    VELMORA_FUZZ_CHECK(!token.value().empty(), input);
  }
  return 0;
}
