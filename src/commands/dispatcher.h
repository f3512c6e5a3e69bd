// The dispatcher: finds a call's command by its exact name, then runs it by
// its mode, answering the call exactly once. Unknown names are not answered
// here (false): the shell answers them "Command <name> not found".
//
// Sync and Thread commands run inside invoke_handler, on the calling thread
// (the shell delivers calls on its event loop). Async commands are handed
// whole, arguments unread, to a task on the asynchronous run time; when no
// task can be started the call is answered with that error at once.
// The dispatcher keeps no state of its own; any thread may call it.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/command.h"
#include "shell/invoke.h"

namespace quillon::shell {
class App;
}

namespace quillon::commands {

// An immutable list of commands with an exact-name index.
class CommandTable {
 public:
  explicit CommandTable(std::vector<Command> commands);
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  const Command* find(std::string_view name) const;
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
  std::unordered_map<std::string_view, size_t> index_;
};

// The program's command table (command_table.cpp), built on first use.
const CommandTable& command_table();

// Runs one call against `table`. True when the name is the table's: the call
// has been answered, or a task now owes the answer. False when unknown;
// nothing was answered. `app` is the application handle bodies may take.
bool invoke_handler(const CommandTable& table, shell::Invocation invocation, shell::InvokeResponder respond,
                    shell::App* app);
// The same against the program's table, with the global application handle.
bool invoke_handler(shell::Invocation invocation, shell::InvokeResponder respond);

// The handler the run routine installs in the shell: invoke_handler, with
// unknown names answered "Command <name> not found".
void shell_invoke_handler(shell::Invocation invocation, shell::InvokeResponder respond);

}  // namespace quillon::commands
