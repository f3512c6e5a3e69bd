// The TypeScript contract written from the command table: every command with
// the record of its arguments, each key required or optional by its kind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands/contract.h"
#include "commands/kinds.h"
#include "core/result.h"

using namespace quillon;
using namespace quillon::commands;
using namespace quillon::commands::kinds;

namespace {

enum class Side : uint8_t { Left, Right };
constexpr VariantName<Side> kSides[] = {{"left", Side::Left}, {"right", Side::Right}};

core::JsonResult<int> read_thing(const core::JsonValue&) { return 0; }

// The contract's line for `name`, or "" when it has none.
std::string line_of(const std::string& contract, const std::string& name) {
  std::istringstream in(contract);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("  " + name + ": ", 0) == 0 || l.rfind("  \"" + name + "\": ", 0) == 0) return l;
  }
  return "";
}

}  // namespace

TEST(CommandContract, WritesEachRowsArgumentsByKindAndOptionality) {
  CommandTable table(std::vector<Command>{
      command("no_args", Mode::Sync, Gate::None, [] {}),
      command("scalars", Mode::Sync, Gate::SignIn, [](std::string, bool, uint16_t, int64_t, uint64_t) {}, arg<Str>("id"),
              arg<Bool>("enabled"), arg<U16>("port"), arg<I64>("hwndId"), arg<Usize>("maxResults")),
      command("optionals", Mode::Async, Gate::None,
              [](std::optional<std::string>, std::optional<std::optional<std::vector<std::string>>>) {},
              arg<Opt<Str>>("windowLabel"), arg<Patch<StrList>>("tags")),
      command("with_caller", Mode::Sync, Gate::None, [](const CallContext&, std::string) {}, caller(), arg<Str>("password")),
      command("free_form", Mode::Sync, Gate::None, [](nlohmann::json, int, std::vector<nlohmann::json>, Side) {},
              arg<Json>("rects"), arg<ReadWith<&read_thing>>("snippet"), arg<core::json_kinds::ValueList>("selections"),
              arg<Variant<kSides>>("side")),
      command("plugin:odd|name", Mode::Sync, Gate::None, [] {}),
      command("no_args", Mode::Sync, Gate::None, [](std::string) {}, arg<Str>("shadowed")),
  });
  const std::string ts = typescript_contract(table, {"plugin:event|emit", "plugin:window|hide"});

  const std::vector<std::pair<std::string, std::string>> want = {
      {"no_args", "  no_args: Record<string, never>;"},
      {"scalars", "  scalars: { id: string; enabled: boolean; port: number; hwndId: number; maxResults: number };"},
      {"optionals", "  optionals: { windowLabel?: string | null; tags?: string[] | null };"},
      // The calling window is the shell's to say, never the page's.
      {"with_caller", "  with_caller: { password: string };"},
      {"free_form", "  free_form: { rects: unknown; snippet: unknown; selections: unknown[]; side: \"left\" | \"right\" };"},
      {"plugin:odd|name", "  \"plugin:odd|name\": Record<string, never>;"},
  };
  for (const auto& [name, line] : want) EXPECT_EQ(line_of(ts, name), line) << name;
  // A repeated name is the first row's, as the dispatcher answers it.
  EXPECT_EQ(ts.find("shadowed"), std::string::npos);
  EXPECT_NE(ts.find("export interface CommandArgs {\n"), std::string::npos);
  EXPECT_NE(ts.find("export type CommandName = keyof CommandArgs;"), std::string::npos);
  EXPECT_NE(ts.find("export type PluginCommandName =\n  | \"plugin:event|emit\"\n  | \"plugin:window|hide\";\n"),
            std::string::npos);
  EXPECT_NE(typescript_contract(table, {}).find("export type PluginCommandName = never;"), std::string::npos);
}

TEST(CommandContract, TheProgramsTableIsWrittenWhole) {
  const CommandTable& table = command_table();
  const std::string ts = typescript_contract(table, {});
  for (const Command& cmd : table.commands()) EXPECT_NE(line_of(ts, cmd.name), "") << cmd.name;
  // Rows of several kinds, as the pages call them.
  EXPECT_EQ(line_of(ts, "session_log_write"),
            "  session_log_write: { level: string; msg: string; windowLabel?: string | null };");
  EXPECT_EQ(line_of(ts, "focus_activate_profile"), "  focus_activate_profile: { id: string };");
  EXPECT_EQ(line_of(ts, "monitor_update_profile"),
            "  monitor_update_profile: { id: string; name?: string | null; monitors?: unknown | null; "
            "showInRadial?: boolean | null; sshOnApply?: string | null; sshOnRevert?: string | null; "
            "sshRemoteStates?: unknown | null };");
  EXPECT_EQ(line_of(ts, "get_all_snippets"), "  get_all_snippets: Record<string, never>;");
}
