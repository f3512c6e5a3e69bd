#include "smart_complete/partial_match.h"

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/utf8.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_jobs.h"
#include "expansion/expansion_sources.h"
#include "expansion/genius_form.h"
#include "expansion/popup_mute.h"
#include "genius/genius_store.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "keyboard/key_buffer.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "smart_complete/popup_state.h"
#include "smart_complete/text_forms.h"
#include "snippets/snippet_store.h"
#include "clipboard/clipboard_preview.h"
#include "templates/template_store.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "vault/vault_session.h"

namespace quillon::smart_complete {

namespace mac = platform::macos;

void confirm_selection_job(std::atomic<bool>* popup_visible) {
  shell::emit("confirm-selection", nlohmann::json());
  core::clock().sleep_for(kConfirmSettle);
  if (popup_visible) popup_visible->store(false);
  smart_complete_hide();
}

void confirm_selection_post(std::atomic<bool>* popup_visible) {
  keyboard::hook_worker_post([popup_visible] { confirm_selection_job(popup_visible); });
}

namespace {

// Characters to delete: the last word and the white space that ends the buffer.
uint64_t tail_chars(std::string_view buffer, std::string_view word) {
  std::string_view trimmed = trim_text(buffer);
  size_t trailing = buffer.size() - (trimmed.data() - buffer.data()) - trimmed.size();
  return core::utf8_char_count(word) + core::utf8_char_count(buffer.substr(buffer.size() - trailing));
}

bool post_for(const SnippetMatch& top, const settings::Settings& s, uint64_t count) {
  auto now = core::clock().now();
  auto hold = std::make_shared<mac::InputHold>(mac::InputHold::begin());
  if (top.type == "text") {
    auto sn = snippets::snippet_by_id(top.id);
    if (!sn.ok() || !*sn) return false;
    expansion::SnippetExpansionRequest r;
    r.content = (*sn)->content;
    r.trigger = top.abbreviation;
    r.snippet_id = (*sn)->id;
    r.started = now;
    r.delete_count = count;
    r.has_ocr = r.content.find("{{ocr") != std::string::npos;
    r.autotrim = s.autotrimEnabled;
    r.rich_text = (*sn)->isRichText;
    r.insert_whitespace = s.autotrimInsertWhitespace;
    r.newline = s.newlineOnTrigger;
    r.partial = true;
    r.hold = hold;
    keyboard::hook_worker_post([r] { expansion::snippet_expansion_job(r); });
    return true;
  }
  if (top.type == "template") {
    auto list = templates::templates_snapshot();
    if (!list.ok()) return false;
    for (const auto& t : *list) {
      if (t.id != top.id) continue;
      expansion::TemplateExpansionRequest r{t.id, clipboard::clipboard_preview_text(t.clipboardData), t.clipboardData,
                                            now, count, true, hold};
      keyboard::hook_worker_post([r] { expansion::template_expansion_job(r); });
      return true;
    }
    return false;
  }
  if (top.type == "genius") {
    auto g = genius::genius_snippet_get(top.id);
    if (!g.ok() || !*g) return false;
    hold->end();  // the builder takes the keyboard; nothing is delivered now
    expansion::GeniusRun run{{(*g)->id, (*g)->abbreviation, (*g)->tags, (*g)->folderId, (*g)->template_text,
                              (*g)->disabled},
                             count};
    expansion::genius_form_set(true);
    keyboard::reset_transient_input_state();
    keyboard::hook_worker_post([run] { expansion::genius_trigger_job(run); });
    return true;
  }
  if (top.type == "unprotected_password" || top.type == "vault") {
    const bool from_vault = top.type == "vault";
    expansion::PasswordExpansionRequest r;
    auto fill = [&](auto& e) {
      if (!from_vault) r.id = e.id;
      r.password = e.password;
      expansion::secret_wipe(e.password);
      r.username = e.username;
      r.auto_insert_username = e.autoInsertUsername;
      r.auto_submit = e.autoSubmit;
    };
    if (from_vault) {
      auto e = vault::vault_entry_copy(top.id);
      if (!e) {
        hold->end();
        return false;
      }
      fill(*e);
    } else {
      auto e = unprotected_passwords::unprotected_password_open_copy(top.id);
      if (!e.ok() || !*e) {
        hold->end();
        return false;
      }
      fill(**e);
    }
    r.started = now;
    r.delete_count = count;
    r.target_pid = expansion::expansion_front_pid();
    r.hold = hold;
    if (from_vault)
      keyboard::hook_worker_post([r = std::move(r)]() mutable { expansion::partial_vault_password_expansion_job(std::move(r)); });
    else
      keyboard::hook_worker_post(
          [r = std::move(r)]() mutable { expansion::partial_unprotected_password_expansion_job(std::move(r)); });
    return true;
  }
  hold->end();
  return false;
}

}  // namespace

bool partial_match_tab(std::atomic<bool>* popup_visible, const MatchSourceSet& lists) {
  std::lock_guard lk(expansion::check_lock());
  auto sources = expansion::expansion_sources();
  if (expansion::expansion_blocked_by_focus() || expansion::popup_mute_active()) return false;
  if (!sources.session_verified || !sources.session_verified()) return false;
  auto policy = expansion::window_policy_for_frontmost();
  if (policy.mode == expansion::PolicyMode::BlockAll) return false;
  std::string buffer = keyboard::key_buffer_read();
  if (trim_text(buffer).empty()) return false;
  std::string word(last_word(buffer));
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return false;
  const auto& s = **snap;
  auto corpus = corpus_from(lists, s.showVaultInIntelliSense, s.templatesEnabled);
  if (!corpus) return false;
  const bool allow_all = policy.mode == expansion::PolicyMode::AllowAll;
  auto matches = smart_match_candidates(word, buffer, s.matchByContent, *corpus, allow_all ? 1 : 25);
  if (!allow_all) {
    std::erase_if(matches, [&](const SnippetMatch& m) { return !match_allowed_by_policy(policy, m); });
    if (matches.size() > 1) matches.resize(1);
  }
  core::print_out("[PartialMatch] matches found: {}", matches.size());
  if (matches.empty()) {
    core::print_out("[PartialMatch] No matches found, returning false");
    return false;
  }
  const auto& top = matches.front();
  core::print_out("[PartialMatch] top_match: id='{}', type='{}', abbrev='{}'", top.id, top.type, top.abbreviation);
  if (!post_for(top, s, tail_chars(buffer, word))) return false;
  keyboard::key_buffer_clear();
  if (popup_visible) popup_visible->store(false);
  return true;
}

}  // namespace quillon::smart_complete
