#include "commands/dispatcher.h"

#include "commands/runtime.h"
#include "shell/app_handle.h"

namespace quillon::commands {

namespace {

// Parses the arguments (an answer on failure) and runs the entry.
void run_call(const Command& cmd, Call& call) {
  if (auto parsed = call.args.parse(); !parsed) {
    call.reply.reject(parsed.error());
    return;
  }
  cmd.run(call);
}

}  // namespace

CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {
  index_.reserve(commands_.size());
  // Names are unique; should one repeat, the first entry wins as in an
  // ordered comparison.
  for (size_t i = 0; i < commands_.size(); ++i) index_.emplace(commands_[i].name, i);
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &commands_[it->second];
}

bool invoke_handler(const CommandTable& table, shell::Invocation invocation, shell::InvokeResponder respond,
                    shell::App* app) {
  const Command* cmd = table.find(invocation.command);
  if (!cmd) return false;
  Call call{CallContext{invocation.command, std::move(invocation.window_label), app},
            CallArgs(std::move(invocation.body), invocation.raw), Reply(invocation.command, std::move(respond))};
  if (cmd->mode != Mode::Async) {
    run_call(*cmd, call);
    return true;
  }
  Reply reply = call.reply;
  auto spawned = runtime_spawn_blocking([cmd, call = std::move(call)]() mutable { run_call(*cmd, call); });
  if (!spawned) reply.reject(spawned.error());
  return true;
}

bool invoke_handler(shell::Invocation invocation, shell::InvokeResponder respond) {
  shell::App** app = shell::global_app_handle().get();
  return invoke_handler(command_table(), std::move(invocation), std::move(respond), app ? *app : nullptr);
}

void shell_invoke_handler(shell::Invocation invocation, shell::InvokeResponder respond) {
  std::string name = invocation.command;
  shell::InvokeResponder keep = respond;
  if (!invoke_handler(std::move(invocation), std::move(respond))) {
    Reply(name, std::move(keep)).reject(command_not_found_text(name));
  }
}

}  // namespace quillon::commands
