// The front end's typed command contract: a TypeScript module, written by the
// build (tools/command_contract) from the command table, that names every
// command with the record of its arguments, and the shell-plugin commands
// that the permission set admits. The page's `invoke` takes its name and
// arguments from it, so `tsc` refuses a name the table lacks, a missing
// required argument and a value of the wrong kind.
//
// The module holds types only:
//   export interface CommandArgs {
//     get_snippet: { id: string };
//     session_log_write: { level: string; msg: string; windowLabel?: string | null };
//     get_all_snippets: Record<string, never>;
//   }
//   export type CommandName = keyof CommandArgs;
//   export type PluginCommandName = "plugin:event|emit" | ...;
// Pure function; any thread.
#pragma once

#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace quillon::commands {

// The module's text for `table`, its commands in the table's order, and the
// plugin command names `plugin_commands` ("plugin:<plugin>|<command>").
std::string typescript_contract(const CommandTable& table, const std::vector<std::string>& plugin_commands);

}  // namespace quillon::commands
