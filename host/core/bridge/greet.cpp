/*
 * Builds the greeting text, or an error that names the argument and the command.
 */
#include "bridge/greet.h"

namespace velmora::bridge {

Result<std::string> greet(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("name")) {
    return Error{"invalid args `name` for command `greet`: command greet missing required key name"};
  }
  // Indexing a const object needs an existing key, so the check above must come first.
  const auto& name = args["name"];
  if (!name.is_string()) {
    return Error{"invalid args `name` for command `greet`: invalid type: " + std::string(name.type_name()) +
                 ", expected a string"};
  }
  return "Hello, " + name.get<std::string>() + "! You've been greeted from the Velmora host.";
}

}  // namespace velmora::bridge
