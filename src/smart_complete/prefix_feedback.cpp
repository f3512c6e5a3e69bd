#include "smart_complete/prefix_feedback.h"

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/console.h"
#include "core/utf8.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_sources.h"
#include "expansion/expansion_switch.h"
#include "expansion/popup_mute.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_buffer.h"
#include "keyboard/pointer_cache.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "smart_complete/match_event.h"
#include "smart_complete/popup_placement.h"
#include "smart_complete/popup_state.h"
#include "smart_complete/text_forms.h"

namespace quillon::smart_complete {

namespace mac = platform::macos;

namespace {

// Closes the popup when it is up; nothing to do otherwise.
void hide(std::atomic<bool>* popup_visible) {
  bool shown = (popup_visible && popup_visible->exchange(false)) || mac::popup_hover_state().placed.load();
  if (shown) smart_complete_hide();
}

bool main_window_focused() {
  auto w = shell::window_find("main");
  return w && w->focused();
}

size_t whitespace_words(std::string_view text) { return split_spaces(collapse_whitespace(text)).size(); }

bool ends_with_space(std::string_view text) {
  if (text.empty()) return false;
  size_t s = core::utf8_char_start(text, text.size() - 1);
  size_t i = s;
  return is_space_char(next_char(text, i));
}

uint8_t corner_of(const std::string& position) {
  if (position == "top_left") return 0;
  if (position == "bottom_left") return 2;
  if (position == "bottom_right") return 3;
  return 1;
}

}  // namespace

FeedbackParts default_feedback_parts() {
  FeedbackParts p;
  p.lists = store_match_sources();
  p.caret = mac::caret_rect_for_pid;
  p.pointer = keyboard::pointer_location_cached;
  return p;
}

void prefix_match_feedback_post(std::atomic<bool>* popup_visible) {
  uint64_t g = expansion::expansion_generation().load();
  keyboard::hook_worker_post([popup_visible, g] { prefix_match_feedback(popup_visible, g); });
}

bool match_allowed_by_policy(const expansion::ResolvedSnippetPolicy& policy, const SnippetMatch& m) {
  using expansion::PolicyMode;
  if (policy.mode == PolicyMode::BlockAll) return false;
  if (policy.mode == PolicyMode::AllowAll) return true;
  if (m.type == "text" || m.type == "genius") return expansion::window_policy_allows(policy, m.id, m.tags, m.folder_id);
  return true;
}

core::Result<MatchCorpus> corpus_from(const MatchSourceSet& lists, bool vault, bool templates) {
  auto take = [](const std::function<core::Result<PreparedListPtr>()>& source) -> PreparedListPtr {
    if (!source) return nullptr;
    auto r = source();
    return r ? *r : nullptr;
  };
  MatchCorpus corpus;
  if (lists.snippets) {
    auto r = lists.snippets();
    if (!r) return core::err(r.error());
    corpus.snippets = *r;
  }
  corpus.genius = take(lists.genius);
  if (vault) corpus.vault = take(lists.vault);
  corpus.unprotected = take(lists.unprotected);
  if (templates) corpus.templates = take(lists.templates);
  return corpus;
}

void prefix_match_feedback(std::atomic<bool>* popup_visible, uint64_t generation, const FeedbackParts& parts) {
  auto current = [&] { return expansion::expansion_generation().load() == generation; };
  if (!current()) return;
  if (input_modes_busy() || expansion::expansion_blocked_by_focus()) return hide(popup_visible);
  auto policy = expansion::window_policy_for_frontmost();
  auto sources = expansion::expansion_sources();
  bool signed_in = sources.session_verified && sources.session_verified();
  if (policy.mode == expansion::PolicyMode::BlockAll || !signed_in || expansion::expansion_disabled_get() ||
      expansion::popup_mute_active())
    return hide(popup_visible);
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  const settings::Settings& s = *snap.value();
  if (!s.showIntelliSense || main_window_focused()) return hide(popup_visible);

  // The console lines give lengths, never the typed text (it may be a
  // password); the lengths and the minimum are counted in characters, so a
  // word with accents is as long as it looks.
  std::string buffer = keyboard::key_buffer_read();
  core::print_out("[KeyboardHook] Buffer content: {} characters", core::utf8_char_count(buffer));
  if (trim_text(buffer).empty() || ends_with_space(buffer)) return hide(popup_visible);
  std::string word(last_word(buffer));
  const size_t word_chars = core::utf8_char_count(word);
  core::print_out("[KeyboardHook] Last word: {} characters", word_chars);
  const bool short_word = s.minCharsToSuggest > word_chars;
  if (short_word && whitespace_words(buffer) < 2) return;

  auto corpus = corpus_from(parts.lists, s.showVaultInIntelliSense, s.templatesEnabled);
  if (!corpus) {
    core::print_err("[KeyboardHook] Error getting snippets: {}", corpus.error());
    return;
  }
  core::print_out("[KeyboardHook] Found {} snippets", corpus->snippets ? corpus->snippets->entries.size() : 0);
  auto matches = smart_match_candidates(word, buffer, s.matchByContent, *corpus, s.maxSuggestions);
  if (policy.mode != expansion::PolicyMode::AllowAll)
    std::erase_if(matches, [&](const SnippetMatch& m) { return !match_allowed_by_policy(policy, m); });
  if (short_word) std::erase_if(matches, [](const SnippetMatch& m) { return m.matched_word_count < 2; });
  core::print_out("[KeyboardHook] Found {} matches", matches.size());
  if (!matches.empty() && s.prefixMatchSound) {
    size_t a = core::utf8_char_count(matches.front().abbreviation);
    float ratio = a == 0 ? 0.0f : std::min(static_cast<float>(word_chars) / static_cast<float>(a), 1.0f);
    nlohmann::ordered_json cue;
    cue["match_count"] = matches.size();
    cue["best_match_ratio"] = ratio;
    cue["best_match_abbrev"] = matches.front().abbreviation;
    shell::emit_ordered("prefix-match-feedback", cue);
  }
  if (!current()) return;
  if (matches.empty()) return hide(popup_visible);

  PopupAnchor anchor;
  bool have = false;
  int32_t pid = mac::front_pid();
  if (pid > 0 && parts.caret) {
    if (auto caret = parts.caret(pid)) {
      anchor = {false, 0, caret->x, caret->y, caret->h, 0};
      have = true;
    }
  }
  if (!have) {
    const std::string& rule = s.popupNoCaretPlacement;
    if (rule == "hide") {
      app::session_log_line(app::LogLevel::Debug, "caret", "popup suppressed: no confident caret position");
      return hide(popup_visible);
    }
    if (rule == "corner") {
      app::session_log_line(app::LogLevel::Debug, "caret", "popup parked at window corner: no confident caret position");
      uint8_t corner = corner_of(s.popupCornerPosition);
      anchor = {true, corner, 0, 0, 800, 600};
    } else {
      auto [x, y] = parts.pointer ? parts.pointer() : std::pair<int32_t, int32_t>{0, 0};
      if (x == 0 && y == 0) {
        x = 100;
        y = 100;
      } else {
        app::session_log_line(app::LogLevel::Debug, "caret",
                              "popup mouse fallback: (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      }
      anchor = {false, 0, x, y, 0, 0};
    }
  }
  // The corner's point is the one printed and sent.
  int32_t shown_x = anchor.x, shown_y = anchor.y;
  if (anchor.is_window_corner) {
    shown_x = (anchor.corner & 1) ? anchor.w_or_x2 : anchor.x;
    shown_y = (anchor.corner & 2) ? anchor.y2 : anchor.y;
  }
  core::print_out("[KeyboardHook] Showing popup at ({}, {})", shown_x, shown_y);
  if (!current()) return;
  auto placement = smartcomplete_popup_place(anchor, matches.size(), popup_visible);
  if (placement.flipped == 2) return hide(popup_visible);
  MatchEvent ev;
  ev.matches = std::move(matches);
  ev.input = word;
  ev.caret_x = shown_x;
  ev.caret_y = shown_y;
  ev.multiline_emoji_threshold = s.multilineEmojiThreshold;
  ev.is_didivovuv = false;
  ev.preview_side = placement.preview_side;
  ev.flipped = placement.flipped == 1;
  match_event_emit(ev);
}

}  // namespace quillon::smart_complete
