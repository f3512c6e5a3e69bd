#include "commands/contract.h"

#include <nlohmann/json.hpp>

namespace quillon::commands {

namespace {

// A name as a property name: bare when it is an identifier, quoted otherwise.
std::string property(const std::string& name) {
  bool identifier = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) {
      identifier = false;
      break;
    }
  }
  return identifier ? name : nlohmann::json(name).dump();
}

std::string record_of(const Command& cmd) {
  if (cmd.args.empty()) return "Record<string, never>";
  std::string out = "{ ";
  for (size_t i = 0; i < cmd.args.size(); ++i) {
    const ArgSpec& a = cmd.args[i];
    if (i > 0) out += "; ";
    out += property(a.key);
    out += a.optional ? "?: " : ": ";
    out += a.ts_type;
  }
  out += " }";
  return out;
}

}  // namespace

std::string typescript_contract(const CommandTable& table, const std::vector<std::string>& plugin_commands) {
  std::string out =
      "// The program's commands and the records of their arguments, written by the\n"
      "// build from the command table and the front-end permission set\n"
      "// (tools/command_contract). Do not edit: a command appears here when its row\n"
      "// is in src/commands/command_table.cpp.\n\n"
      "export interface CommandArgs {\n";
  for (const Command& cmd : table.commands()) {
    // A repeated name is the first entry's, as in the dispatcher.
    if (table.find(cmd.name) != &cmd) continue;
    out += "  " + property(cmd.name) + ": " + record_of(cmd) + ";\n";
  }
  out += "}\n\nexport type CommandName = keyof CommandArgs;\n\n";
  out += "// The shell-plugin commands the permission set admits (the shell checks\n"
         "// their arguments and the calling window).\n"
         "export type PluginCommandName =";
  if (plugin_commands.empty()) out += " never";
  for (const std::string& name : plugin_commands) out += "\n  | " + nlohmann::json(name).dump();
  out += ";\n";
  return out;
}

}  // namespace quillon::commands
