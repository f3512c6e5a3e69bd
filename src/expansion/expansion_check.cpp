#include "expansion/expansion_check.h"

#include <mutex>

#include "app/logger.h"
#include "app/session_log_off_path.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/utf8.h"
#include "expansion/deferred_flush.h"
#include "expansion/expansion_jobs.h"
#include "expansion/expansion_match.h"
#include "expansion/expansion_sources.h"
#include "expansion/expansion_switch.h"
#include "expansion/genius_form.h"
#include "expansion/popup_mute.h"
#include "keyboard/hook_trace.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/input_modes.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_buffer.h"
#include "keyboard/popup_flag.h"
#include "typing_feedback/time_saved.h"
#include "settings/store/settings_store.h"

namespace quillon::expansion {

using keyboard::expansion_popup_dismiss;
using keyboard::hook_trace_mark;
using keyboard::hook_worker_post;
using keyboard::key_buffer_clear;
using keyboard::key_buffer_read;

std::mutex& check_lock() {
  static auto* m = new std::mutex();
  return *m;
}

namespace {

template <typename T>
ItemList<T> take(const std::function<core::Result<ItemList<T>>()>& source) {
  if (!source) return nullptr;
  auto r = source();
  if (!r.ok()) return nullptr;
  return r.value();
}

inline constexpr std::chrono::milliseconds kMinatoStep{10};

// The trigger index of the snippet list last seen; updated when the store
// hands out a new list (an edit redoes only the snippets it changed, which
// the store names where it can). Guarded by the check lock.
const SnippetTriggerIndex* snippet_index_for(const ItemList<SnippetItem>& list,
                                             const ExpansionSources& sources) {
  static std::weak_ptr<const std::vector<SnippetItem>> cached_list;
  static SnippetTriggerIndex cached_index;
  if (!list) return nullptr;
  if (cached_list.lock() != list) {
    auto changed = sources.snippet_changes ? sources.snippet_changes(cached_list, list) : std::nullopt;
    if (changed) cached_index.update(*list, *changed);
    else cached_index.update(*list);
    cached_list = list;
  }
  return &cached_index;
}

void minato_recheck_job(std::atomic<bool>* popup_visible, uint64_t delay_ms, uint64_t g, bool pointer_exit) {
  uint64_t waited = 0;
  while (waited < delay_ms) {
    core::clock().sleep_for(kMinatoStep);
    if (!halfqwerty::inverter_active().load()) waited += 10;
    if (pointer_exit && minato_pending_generation().load() != g) break;
    if (pointer_exit && waited > 0 && pointer_left_focus_window()) break;
  }
  if (pointer_exit) {
    uint64_t expected = g;
    if (!minato_pending_generation().compare_exchange_strong(expected, 0)) return;
  }
  if (expansion_generation().load() == g)
    check_expansion_match(popup_visible, {.as_you_type = true, .final_check = true});
}

void defer(std::atomic<bool>* popup_visible, const settings::Settings& s) {
  if (!s.minatoMode) return;
  uint64_t g = expansion_generation().load();
  bool pointer_exit = s.minatoMouseExitTrigger;
  if (pointer_exit) minato_pending_generation().store(g);
  uint64_t delay = s.minatoDelayMs;
  hook_worker_post([popup_visible, delay, g, pointer_exit] { minato_recheck_job(popup_visible, delay, g, pointer_exit); });
}

}  // namespace

std::atomic<uint64_t>& expansion_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}
std::atomic<uint64_t>& minato_pending_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}
std::atomic<bool>& genius_builder_open() {
  static std::atomic<bool> b{false};
  return b;
}

bool expansion_blocked_by_focus() {
  if (genius_builder_open().load()) return true;
  auto sources = expansion_sources();
  return sources.frontmost_is_self && sources.frontmost_is_self();
}

ResolvedSnippetPolicy window_policy_for_frontmost() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !snap.value()->windowRulesEnabled) return {};
  auto sources = expansion_sources();
  WindowFacts facts;
  if (sources.frontmost_window)
    if (auto f = sources.frontmost_window()) facts = *f;
  return window_policy_resolve(
      *snap.value(), facts,
      [&]() -> std::optional<std::string> {
        if (!sources.focused_window_title) return std::nullopt;
        return sources.focused_window_title();
      },
      sources.snippet_folders);
}

bool check_expansion_match(std::atomic<bool>* popup_visible, MatchOptions options) {
  app::SessionLogOffPath off_path;  // on the way from the delimiter to the text
  core::DeferredLines deferred;  // printed once the check's lock is released
  std::lock_guard lk(check_lock());
  hook_trace_mark("cem_lock");
  auto sources = expansion_sources();
  if (expansion_blocked_by_focus()) return false;
  if (!sources.session_verified || !sources.session_verified()) return false;
  if (popup_mute_active()) return false;
  if (expansion_disabled_get()) return false;
  hook_trace_mark("cem_guards");
  auto policy = window_policy_for_frontmost();
  if (policy.mode == PolicyMode::BlockAll) return false;
  hook_trace_mark("cem_policy");
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return false;
  const settings::Settings& s = *snap.value();
  std::string buffer = key_buffer_read();
  if (buffer.empty()) return false;
  hook_trace_mark("cem_settings");

  auto genius = take(sources.genius);
  auto templates = s.templatesEnabled ? take(sources.templates) : nullptr;
  auto snippets = take(sources.snippets);

  MatchLists lists;
  lists.text_commands_enabled = s.textCommandsEnabled;
  lists.text_commands = &s.textCommands;
  lists.genius = genius.get();
  lists.templates_enabled = s.templatesEnabled;
  lists.templates = templates.get();
  lists.snippets = snippets.get();
  lists.snippet_index = snippet_index_for(snippets, sources);
  // A password's abbreviation must equal the last word: its entry is looked
  // up by that word (the vault's lookup also keeps an unlocked vault awake).
  std::vector<PasswordItem> unprotected, vault;
  struct Wipe {
    std::vector<PasswordItem>& a;
    std::vector<PasswordItem>& b;
    ~Wipe() {
      for (auto& p : a) password_item_wipe(p);
      for (auto& p : b) password_item_wipe(p);
    }
  } wipe{unprotected, vault};
  if (std::string word(expansion_password_word(buffer)); !word.empty()) {
    if (sources.unprotected_password)
      if (auto found = sources.unprotected_password(word); found.ok() && *found) unprotected.push_back(std::move(**found));
    hook_trace_mark("cem_unprot");
    if (sources.vault_password)
      if (auto found = sources.vault_password(word); found.unlocked && found.entry) vault.push_back(std::move(*found.entry));
    hook_trace_mark("cem_vault");
  }
  lists.unprotected = &unprotected;
  lists.vault = &vault;
  auto m = expansion_find_match(buffer, lists, policy, options);
  if (m.outcome == ExpansionMatch::Defer) {
    defer(popup_visible, s);
    return false;
  }
  if (m.outcome == ExpansionMatch::None) return false;

  auto now = core::clock().now();
  // From here until the text is in the field the person's input is held.
  auto hold = [] { return std::make_shared<platform::macos::InputHold>(platform::macos::InputHold::begin()); };
  switch (m.kind) {
    case MatchKind::TextCommand: {
      const auto& c = s.textCommands[m.index];
      // The trigger is the user's configured text, not typed content.
      core::print_out("[TextCommand] Matched trigger '{}', action='{}', deleting {} chars", c.trigger, c.action,
                      m.delete_count);
      TextCommandRun run{c.trigger, c.templateName, c.parsers, m.delete_count, hold()};
      hook_worker_post([run] { text_command_job(run); });
      break;
    }
    case MatchKind::Genius: {
      GeniusRun run{(*genius)[m.index], m.delete_count};
      genius_form_set(true);
      // A routing pass already holds the state lock and resets at once; any
      // other caller holds the check lock, under which the state lock is
      // never taken (the dispatch takes them the other way round).
      if (keyboard::in_routing_pass()) {
        keyboard::reset_transient_input_state();
        hook_worker_post([run] { genius_trigger_job(run); });
      } else {
        hook_worker_post([run] {
          keyboard::reset_transient_input_state();
          genius_trigger_job(run);
        });
      }
      break;
    }
    case MatchKind::UnprotectedPassword:
    case MatchKind::VaultPassword: {
      const bool from_vault = m.kind == MatchKind::VaultPassword;
      auto& e = from_vault ? vault[m.index] : unprotected[m.index];
      app::session_log_line(app::LogLevel::Info, "expansion",
                            std::string("password expand: source=") + (from_vault ? "vault" : "unprotected") +
                                " id=" + e.id + " delete=" + std::to_string(m.delete_count) +
                                " auto_submit=" + (e.auto_submit ? "true" : "false"));
      PasswordExpansionRequest r;
      if (!from_vault) r.id = e.id;
      r.password = e.password;
      r.username = e.username;
      r.steps = e.steps;
      r.started = now;
      r.delete_count = m.delete_count;
      r.auto_insert_username = e.auto_insert_username;
      r.auto_submit = e.auto_submit;
      r.advanced_autologin = e.advanced_autologin;
      r.target_pid = expansion_front_pid();
      r.hold = hold();
      if (from_vault) hook_worker_post([r = std::move(r)]() mutable { vault_password_expansion_job(std::move(r)); });
      else hook_worker_post([r = std::move(r)]() mutable { unprotected_password_expansion_job(std::move(r)); });
      break;
    }
    case MatchKind::Template: {
      const auto& t = (*templates)[m.index];
      typing_feedback::time_saved_record(core::utf8_char_count(m.trigger), core::utf8_char_count(t.preview), "Template",
                                  m.trigger);
      TemplateExpansionRequest r{t.id, t.preview, t.clipboard_data, now, m.delete_count, false, hold()};
      hook_worker_post([r] { template_expansion_job(r); });
      break;
    }
    case MatchKind::Snippet: {
      hook_trace_mark("cem_snip_match");
      const auto& sn = (*snippets)[m.index];
      typing_feedback::time_saved_record(core::utf8_char_count(m.trigger),
                                  sn.isRichText ? html_text_char_count(sn.content) : core::utf8_char_count(sn.content),
                                  "Snippet", m.trigger);
      SnippetExpansionRequest r;
      r.content = sn.content;
      r.trigger = m.trigger;
      r.snippet_id = sn.id;
      r.started = now;
      r.delete_count = m.delete_count;
      r.has_ocr = sn.content.find("{{ocr") != std::string::npos;
      r.autotrim = s.autotrimEnabled;
      r.rich_text = sn.isRichText;
      r.insert_whitespace = s.autotrimInsertWhitespace;
      r.newline = s.newlineOnTrigger;
      r.hold = hold();
      hook_trace_mark("cem_snip_record");
      hook_worker_post([r] { snippet_expansion_job(r); });
      hook_trace_mark("cem_snip_spawn");
      break;
    }
  }
  key_buffer_clear();
  expansion_popup_dismiss(popup_visible);
  if (m.kind == MatchKind::Snippet) hook_trace_mark("cem_snip_hide");
  return true;
}

bool expansion_on_typed(const keyboard::TypedInput& in) {
  using Kind = keyboard::TypedInput::Kind;
  switch (in.kind) {
    case Kind::KeyPressed:
      // A waiting deferred check goes stale with every handled key.
      expansion_generation().fetch_add(1);
      minato_pending_generation().exchange(0);
      return false;
    case Kind::WordBoundary:
      return check_expansion_match(in.popup_visible);
    case Kind::Character:
      return check_expansion_match(in.popup_visible, {.as_you_type = true});
    case Kind::Click:
      popup_mute_clear_on_click();
      return false;
  }
  return false;
}

}  // namespace quillon::expansion
