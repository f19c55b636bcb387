#include "bridge/protocol.h"

#include <iterator>

namespace velmora::bridge::protocol {
namespace {

const ErrorEntry& entry(ErrorCode code) {
  for (const auto& known : kErrorCodes) {
    if (known.code == code) return known;
  }
  return kErrorCodes[std::size(kErrorCodes) - 1];  // kIo
}

}  // namespace

std::string_view error_name(ErrorCode code) { return entry(code).name; }

int error_status(ErrorCode code) { return entry(code).status; }

ErrorCode vault_error(std::string_view failure_code) {
  for (const auto& known : kErrorCodes) {
    if (known.name == failure_code) return known.code;
  }
  return ErrorCode::kIo;
}

std::string page_event_script(std::string_view name, const nlohmann::json& detail) {
  const auto ascii = [](const nlohmann::json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  return "window.dispatchEvent(new CustomEvent(" + ascii(std::string(name)) + ", { detail: " + ascii(detail) + " }));";
}

}  // namespace velmora::bridge::protocol
