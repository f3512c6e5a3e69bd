// What the expansion check reads and how the jobs deliver: the lists it
// matches (snippets and templates, read from their stores), the sign-in
// state, and the window in front for the window policy; and the three
// delivery pipelines. Start-up wiring connects them once
// (expansion_connect); tests connect lists and a recording delivery of
// their own. Every source is required: expansion_parts_missing() names the
// empty ones. An empty delivery member is the module's own pipeline.
//
// Sources are called under the check lock and answer a copy (or an error,
// which skips that kind). Any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autologin/auto_login_step.h"
#include "autologin/autologin_run.h"
#include "clipboard/clipboard_data.h"
#include "core/list_stretch.h"
#include "core/result.h"
#include "expansion/window_policy.h"
#include "snippets/snippet.h"

namespace quillon::expansion {

// The snippets are the store's own records: the check reads the store's
// published list as it is, with no copy of its own.
using SnippetItem = snippets::Snippet;

struct GeniusItem {
  std::string id;
  std::string abbreviation;
  std::vector<std::string> tags;
  std::optional<std::string> folder_id;
  std::string template_text;
  bool disabled = false;
};

// A genius snippet whose abbreviation was typed, for the builder to open.
struct GeniusRun {
  GeniusItem snippet;
  uint64_t delete_count = 0;  // characters: the trigger and its delimiter
};

struct TemplateItem {
  std::string id;
  std::string abbreviation;
  std::string preview;                   // the clipboard preview text
  clipboard::ClipboardData clipboard_data;  // the stored clipboard contents
  bool disabled = false;
};

// An unprotected password or a vault entry. Holds the secret: the holder
// wipes it (password_item_wipe) once it is no longer needed.
struct PasswordItem {
  std::string id;
  std::string abbreviation;
  std::optional<std::string> username;
  std::string password;
  bool auto_insert_username = false;
  bool auto_submit = false;
  bool advanced_autologin = false;
  std::vector<autologin::AutoLoginStep> steps;
  bool encrypted = false;  // unprotected entries: an encrypted payload is present
  bool disabled = false;
};
void password_item_wipe(PasswordItem& item);

// The vault's answer for one typed word.
struct VaultLookup {
  bool unlocked = false;
  std::optional<PasswordItem> entry;  // the first entry with that abbreviation
};

template <typename T>
using ItemList = std::shared_ptr<const std::vector<T>>;

// The lists and facts the check reads.
struct ExpansionSources {
  std::function<core::Result<ItemList<SnippetItem>>()> snippets;
  // The stretch of the snippet list that changed from an earlier list the
  // source gave to a later one, when the store knows it (none: the check
  // compares the lists).
  std::function<std::optional<core::ListStretch>(const std::weak_ptr<const std::vector<SnippetItem>>& older,
                                                 const ItemList<SnippetItem>& newer)>
      snippet_changes;
  std::function<core::Result<ItemList<GeniusItem>>()> genius;
  // Enabled templates only.
  std::function<core::Result<ItemList<TemplateItem>>()> templates;
  // Passwords are found by the typed word (an abbreviation must equal the
  // last word), so a check never copies the lists. Unprotected passwords:
  // the first entry without a sealed payload whose abbreviation equals the
  // word exactly, disabled or not; an error skips the kind.
  std::function<core::Result<std::optional<PasswordItem>>(std::string_view word)> unprotected_password;
  // The vault: whether it is unlocked (after its idle-lock check; a lookup
  // counts as vault activity) and its first entry with that abbreviation.
  std::function<VaultLookup(std::string_view word)> vault_password;
  // The snippet and genius folders as (id, parent id), for the window
  // policy's folder test.
  FolderParentsSource snippet_folders;
  // Whether a sign-in is verified.
  std::function<bool()> session_verified;
  // The window in front (bundle id, executable, pid) and its title.
  std::function<std::optional<WindowFacts>()> frontmost_window;
  std::function<std::optional<std::string>()> focused_window_title;
  // True when the frontmost application is this program (expansion is
  // blocked in the system's own windows).
  std::function<bool()> frontmost_is_self;
};

// The delivery pipelines the jobs call. `delete_count` is always a number of
// characters (Backspace presses).
struct ExpansionDelivery {
  // Deletes, then types or pastes the text, honouring {{cursor}}.
  std::function<core::Status(std::string_view text, uint64_t delete_count)> cursor_expansion_run;
  // Deletes, then pastes HTML.
  std::function<core::Status(std::string_view html, uint64_t delete_count)> paste_expansion_pipeline;
  // Deletes, then pastes the template's clipboard contents.
  std::function<core::Status(const clipboard::ClipboardData& data, uint64_t delete_count)>
      template_expansion_pipeline;
  // Opens the genius builder for a typed genius abbreviation (no default:
  // the genius module's).
  std::function<void(const GeniusRun&)> genius_form_open;
  // A text command's transform of the focused field (the trigger is deleted
  // already): its parsers, or its report template instead.
  std::function<void(uint64_t target, const std::vector<std::string>& parsers,
                     const std::optional<std::string>& template_name)>
      text_command_run;
  // The "{{ocr}}" variable: one interactive capture with the first SPEC as
  // its prompt; the recognised text ("" when nothing was read), or none when
  // the expansion is abandoned (cancelled, timed out, failed).
  std::function<std::optional<std::string>(const std::optional<std::string>& spec)> ocr_variable_capture;
  // Plays an entry's auto-login steps under the keyboard shield (the
  // autologin player; no default).
  std::function<autologin::AutoLoginRunResult(const std::vector<autologin::AutoLoginStep>& steps,
                                              const autologin::AutoLoginCredentials& credentials,
                                              const autologin::AutoLoginTarget& target)>
      autologin_play;
  // Adds one use to an unprotected password (its store; no default).
  std::function<void(const std::string& id)> unprotected_count_use;
};

struct ExpansionParts {
  ExpansionSources sources;
  ExpansionDelivery delivery;
};

// Replaces the connected parts; empty delivery members become the module's
// own pipelines (genius_form_open has none and is required).
void expansion_connect(ExpansionParts parts);
ExpansionSources expansion_sources();
ExpansionDelivery expansion_delivery();
// The names of the empty sources, in declaration order.
std::vector<std::string> expansion_parts_missing();

}  // namespace quillon::expansion
