// The argument object of a JSON call, and the replies built from what a call
// carries: no input may make building a reply throw (a throw inside a GLib
// callback ends the process). The call's own parser (which wipes its buffers)
// must give what the library's does.
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/command_router.h"
#include "bridge/greet.h"
#include "embed/percent_decode.h"
#include "fuzz_input.h"
#include "vault/secret.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::bridge::Reply;
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Any text as an answer, e.g. a path the system handed over.
  const Reply echoed = Reply::value(input);
  if (velmora::embed::is_valid_utf8(input)) {
    VELMORA_FUZZ_CHECK(echoed.status == 200, input);
    VELMORA_FUZZ_CHECK(nlohmann::json::parse(echoed.body) == input, input);
  } else {
    VELMORA_FUZZ_CHECK(echoed.status != 200 && !echoed.body.empty(), input);
  }

  const auto args = nlohmann::json::parse(input, nullptr, false);
  const auto wiped = velmora::vault::parse_secret_json({data, size});
  VELMORA_FUZZ_CHECK(wiped.is_discarded() == args.is_discarded(), input);
  if (args.is_discarded()) return 0;
  VELMORA_FUZZ_CHECK(wiped == args && wiped.dump() == args.dump(), input);
  const Reply whole = Reply::value(args);
  VELMORA_FUZZ_CHECK(whole.status == 200, input);
  VELMORA_FUZZ_CHECK(nlohmann::json::parse(whole.body) == args, input);

  velmora::bridge::CommandRouter router;
  velmora::bridge::install_greet(router);
  velmora::bridge::Invocation call;
  call.command = "greet";
  call.args = args;
  int replies = 0;
  router.run(std::move(call), [&](const Reply& reply) {
    ++replies;
    if (reply.status == 200) (void)nlohmann::json::parse(reply.body);
  });
  VELMORA_FUZZ_CHECK(replies == 1, input);
  return 0;
}
