// The lookup interface of the expansion check: the stores of snippets,
// genius snippets, templates, unprotected passwords and the vault plug their
// lists in here (each store installs its own source when it starts). A kind
// without a source has nothing to match. Text commands come from the
// settings record. Sources are called under the check lock and answer a copy
// (or an error, which skips that kind). Any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "expansion/window_policy.h"

namespace quillon::keyboard {

struct SnippetItem {
  std::string id;
  std::string abbreviation;
  std::vector<std::string> aliases;
  std::string content;
  std::vector<std::string> tags;
  std::optional<std::string> folder_id;
  bool is_rich_text = false;
  bool disabled = false;
};

struct GeniusItem {
  std::string id;
  std::string abbreviation;
  std::vector<std::string> tags;
  std::optional<std::string> folder_id;
  std::string template_text;
  bool disabled = false;
};

struct TemplateItem {
  std::string id;
  std::string abbreviation;
  std::string preview;           // the clipboard preview text
  nlohmann::json clipboard_data;  // the stored clipboard contents
  bool disabled = false;
};

// An unprotected password or a vault entry.
struct PasswordItem {
  std::string id;
  std::string abbreviation;
  std::optional<std::string> username;
  std::string password;
  bool auto_insert_username = false;
  bool auto_submit = false;
  bool advanced_autologin = false;
  nlohmann::json steps = nlohmann::json::array();
  bool encrypted = false;  // unprotected entries: an encrypted payload is present
  bool disabled = false;
};

template <typename T>
using ItemList = std::shared_ptr<const std::vector<T>>;

struct ExpansionSources {
  std::function<core::Result<ItemList<SnippetItem>>()> snippets;
  std::function<core::Result<ItemList<GeniusItem>>()> genius;
  // Enabled templates only.
  std::function<core::Result<ItemList<TemplateItem>>()> templates;
  std::function<core::Result<ItemList<PasswordItem>>()> unprotected_passwords;
  // None while the vault is locked (the source runs its auto-lock check and
  // touches the vault's activity when unlocked).
  std::function<std::optional<core::Result<ItemList<PasswordItem>>>()> vault;
  // Whether a sign-in is verified; absent: the account feature is not wired
  // and the guard lets the check go on.
  std::function<bool()> session_verified;
  // The window in front (bundle id, executable, pid) and its title, for the
  // window policy; absent: the desktop feature is not wired, rules match
  // against an empty window.
  std::function<std::optional<expansion::WindowFacts>()> frontmost_window;
  std::function<std::optional<std::string>()> focused_window_title;
  // True when the frontmost application is this program (expansion is
  // blocked in the system's own windows); absent: never.
  std::function<bool()> frontmost_is_self;
};

// Changes the installed sources under their lock (a store sets its member).
void expansion_sources_update(const std::function<void(ExpansionSources&)>& change);
ExpansionSources expansion_sources();
// Tests: removes every source.
void expansion_sources_reset();

}  // namespace quillon::keyboard
