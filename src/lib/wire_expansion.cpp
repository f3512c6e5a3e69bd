// The expansion module's wiring: the sources its check reads and the
// followers of its switch.
#include <unistd.h>

#include <algorithm>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "autologin_player/autologin_player.h"
#include "expansion/expansion_sources.h"
#include "expansion/expansion_switch.h"
#include "expansion/snippet_source.h"
#include "expansion/template_source.h"
#include "genius/genius_builder.h"
#include "genius/genius_parts.h"
#include "genius/genius_source.h"
#include "lib/front_window.h"
#include "lib/tray.h"
#include "lib/wiring.h"
#include "parser/text_transform.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "shell/ipc_events.h"
#include "sync/tombstones.h"
#include "ocr/ocr_variable.h"
#include "shell/app_handle.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "vault/vault_session.h"

namespace quillon::lib {

namespace mac = platform::macos;

namespace {

std::optional<expansion::WindowFacts> frontmost_window() {
  auto front = frontmost_window_facts();
  if (!front) return std::nullopt;
  return expansion::WindowFacts{front->bundle_id, front->exe_name, front->pid};
}

// The folders of both stores, for the window policy's folder test.
std::vector<std::pair<std::string, std::optional<std::string>>> expansion_folders() {
  auto out = expansion::snippet_source_folders();
  auto genius = genius::genius_source_folders();
  out.insert(out.end(), genius.begin(), genius.end());
  return out;
}

// A stored login as the expansion check takes it; the entry's password is
// moved out (and its copy overwritten).
template <typename Entry>
expansion::PasswordItem password_item(Entry& e) {
  expansion::PasswordItem p;
  p.id = e.id;
  p.abbreviation = e.abbreviation;
  p.username = e.username;
  p.password = e.password;
  std::fill(e.password.begin(), e.password.end(), '\0');
  p.auto_insert_username = e.autoInsertUsername;
  p.auto_submit = e.autoSubmit;
  p.advanced_autologin = e.advancedAutologinEnabled;
  p.steps = std::move(e.advancedAutologinSteps);
  return p;
}

core::Result<std::optional<expansion::PasswordItem>> unprotected_password(std::string_view word) {
  auto found = unprotected_passwords::unprotected_password_for_abbreviation(word);
  if (!found) return core::err(found.error());
  if (!*found) return std::optional<expansion::PasswordItem>();
  auto item = password_item(**found);
  item.disabled = (*found)->disabled;
  return std::optional<expansion::PasswordItem>(std::move(item));
}

expansion::VaultLookup vault_password(std::string_view word) {
  auto hit = vault::vault_expansion_entry(word);
  expansion::VaultLookup out;
  out.unlocked = hit.unlocked;
  if (hit.entry) out.entry = password_item(*hit.entry);
  return out;
}

bool frontmost_is_self() {
  int32_t pid = mac::front_pid();
  return pid != 0 && pid == static_cast<int32_t>(::getpid());
}

}  // namespace

void wire_expansion() {
  expansion::ExpansionParts parts;
  parts.sources.snippets = expansion::snippet_source_items;
  parts.sources.snippet_changes = expansion::snippet_source_changes;
  parts.sources.genius = genius::genius_source_items;
  parts.sources.templates = expansion::template_source_items;
  parts.sources.unprotected_password = unprotected_password;
  parts.sources.vault_password = vault_password;
  parts.sources.snippet_folders = expansion_folders;
  parts.sources.session_verified = auth::session_verified_recently;
  parts.sources.frontmost_window = frontmost_window;
  parts.sources.focused_window_title = focused_window_title;
  parts.sources.frontmost_is_self = frontmost_is_self;
  // The delivery is the module's own pipelines; a genius trigger opens the
  // genius builder and a text command runs the report parser's transform.
  parts.delivery.genius_form_open = genius::genius_builder_show;
  parts.delivery.text_command_run = parser::text_command_run;
  // A stored login's steps play under the keyboard shield; its use counts
  // in its store (a failure is logged, the expansion stands).
  parts.delivery.autologin_play = autologin::autologin_play_sequence;
  parts.delivery.unprotected_count_use = [](const std::string& id) {
    if (auto st = unprotected_passwords::unprotected_password_count_use(id); !st)
      app::session_log_line(app::LogLevel::Warn, "expansion", "password use not counted: " + st.error());
  };
  // "{{ocr}}" snippets ask for a screen region through the overlay.
  parts.delivery.ocr_variable_capture = [](const std::optional<std::string>& spec) -> std::optional<std::string> {
    shell::App* const* app = shell::global_app_handle().get();
    if (!app || !*app) return std::nullopt;
    return ocr::ocr_variable_capture(**app, spec);
  };
  expansion::expansion_connect(std::move(parts));
}

void wire_genius() {
  genius::GeniusParts parts;
  // The frontmost caret point comes with the caret probe; until then the
  // builder goes to the pointer. Deletions and restorations reach sync's
  // tombstones, as the snippet store's do.
  parts.caret_point = [] { return std::optional<std::pair<int32_t, int32_t>>(); };
  parts.tombstone_record = [](const std::string& id) { (void)sync::tombstone_record(id, genius::kGeniusFileType); };
  parts.tombstones_forget = [](const std::vector<std::string>& ids) { (void)sync::tombstones_forget(ids); };
  genius::genius_connect(std::move(parts));
}

void wire_expansion_switch() {
  expansion::ExpansionSwitchFollowers f;
  f.icons_set = tray_expansion_icons_set;
  f.announce = [](bool disabled) { shell::emit("expansion-disabled-changed", nlohmann::json(disabled)); };
  expansion::expansion_switch_connect(std::move(f));
}

}  // namespace quillon::lib
