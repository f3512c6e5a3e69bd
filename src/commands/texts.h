// The dispatcher's reply texts, byte for byte as the front end expects them.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillon::commands {

// The sign-in gate's refusal.
inline constexpr std::string_view kNotAuthenticated = "Not authenticated";

// "Command <name> not found": the answer to a name that is not in the table.
inline std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// "invalid args `<key>` for command `<name>`: <detail>".
inline std::string invalid_args_text(std::string_view name, std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(name) + "`: " + std::string(detail);
}

// Detail of a required key that the call's arguments do not have.
inline std::string missing_key_detail(std::string_view name, std::string_view key) {
  return "command " + std::string(name) + " missing required key " + std::string(key);
}

// Detail of any read from a call that carries raw bytes instead of JSON.
inline std::string bytes_payload_detail(std::string_view name, std::string_view key) {
  return "command " + std::string(name) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

}  // namespace quillon::commands
