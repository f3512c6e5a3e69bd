// The front-end permission set: which shell-plugin commands
// ("plugin:<plugin>|<command>") a page may invoke, by the label of its window
// and the origin of the page. Built once; read-only afterwards, so any thread
// may consult it. The application's own commands from embedded pages are not
// subject to it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon::context {

// A window-label pattern: a glob ("*", "?") matched case-sensitively against
// the whole label. None of the granted labels holds a wildcard.
struct LabelPattern {
  std::string text;
  bool matches(const std::string& label) const;
};

struct CommandGrant {
  std::optional<uint64_t> scope_key;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  bool origin_local = true;  // pages of the embedded front end
};

struct PermissionSet {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  bool check_app_commands = false;
};

// The 46 window labels that every grant names, in byte order.
const std::vector<std::string>& permission_window_labels();

// Builds the set from the plugins' granted permissions.
PermissionSet permission_set_build();

// The process-wide set, built on first use.
const PermissionSet& permission_set();

// Decides an invocation: nullopt when admitted, else the refusal text
// "Command <name> not allowed by ACL". Application commands (no "plugin:"
// prefix) from a local page are always admitted.
std::optional<std::string> permission_check(const PermissionSet& set, const std::string& command,
                                             const std::string& window_label, bool local_origin);

}  // namespace quillon::context
