#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "result.h"

namespace velmora::bridge {

// The host's own command: a greeting built from the argument `name`.
Result<std::string> greet(const nlohmann::json& args);

}  // namespace velmora::bridge
