#include "madness/mode.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/text_fold.h"
#include "core/utf8.h"
#include "keyboard/command_layers.h"
#include "halfqwerty/halfqwerty.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/hook_state.h"
#include "keyboard/key_buffer.h"
#include "keyboard/modal_layer.h"
#include "keyboard/modal_mode.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/popup_flag.h"
#include "madness/bindings.h"
#include "madness/caret_locator.h"
#include "windows/hint_labels.h"
#include "madness/hook_steps.h"
#include "madness/key_batches.h"
#include "madness/key_queue.h"
#include "madness/line_char_walk.h"
#include "madness/line_verbs.h"
#include "madness/parser.h"
#include "madness/queries.h"
#include "madness/rewind.h"
#include "madness/text_objects.h"
#include "madness/texts.h"
#include "madness/word_cache_probe.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/vision/ocr_probe.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "windows/activation_trace.h"
#include "windows/command_overlay.h"

namespace quillon::madness {

namespace {

using Key = platform::macos::Key;
using SK = MadnessParserState::Kind;
using CK = MadnessCommand::Kind;
using MK = MadnessMotion::Kind;

constexpr uint32_t kMaxBatchCount = 100;
constexpr uint32_t kMaxMotionCount = 1000;

void info(const std::string& target, const std::string& text) {
  app::session_log_line(app::LogLevel::Info, target, text);
}

void error_chime() { typing_feedback::musical_notes_play("10"); }

struct Mode {
  std::atomic<bool> active{false};
  std::atomic<uint32_t> in_flight{0};
  std::atomic<bool> draining{false};
  std::atomic<uint32_t> repeat_countdown{0};
  std::atomic<uint64_t> gen{0};
  std::atomic<uint32_t> highlight_gen{0};
  std::atomic<uint32_t> probe_gen{0};
  std::atomic<bool> ready_listener{false};
  // Raised while Space is down with no other key since (a tap asks for the
  // query's accept).
  std::atomic<bool> accept_flag{false};
  std::atomic<shell::App*> app{nullptr};

  std::mutex queue_mu;
  KeyQueue queue;

  std::mutex parser_mu;
  MadnessParserState parser;

  std::mutex last_mu;
  std::optional<MadnessCommand> last_command;
  struct LastQuery {
    std::string text;
    Direction dir;
  };
  std::optional<LastQuery> last_query;

  std::mutex scope_mu;
  std::optional<std::vector<ScopeWord>> screen_scope;
  // The same words folded for matching, once per scope (null: no scope).
  std::shared_ptr<const FoldedScope> screen_folded;
  std::optional<std::vector<ScopeWord>> query_scope;
  // Word A of a between-query, once chosen.
  std::optional<ScopeWord> between_anchor;
  // The labelled words of a labelled query, in scope order.
  std::optional<std::vector<LabelledWord>> labelled;
};

Mode& mode() {
  static auto* m = new Mode;
  return *m;
}

struct ModeSettings {
  BindingOverrides primary, secondary;
  bool remove_on_backspace = false;
  bool tint = true, show_label = true;
  bool power_user_enabled = false, highlight_enabled = false;
  bool labelled_query = false;
  bool autopick = false;
};

ModeSettings mode_settings() {
  ModeSettings out;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return out;
  const auto& s = **snap;
  out.primary = s.madnessKeyBindings;
  out.secondary = s.madnessKeyBindingsSecondary;
  out.remove_on_backspace = s.madnessRemoveOnBackspace;
  out.tint = s.madnessOverlayTint;
  out.show_label = s.madnessShowBufferLabel;
  out.power_user_enabled = s.powerUserNavEnabled;
  out.highlight_enabled = s.highlightModeEnabled;
  out.labelled_query = s.madnessLabeledQuery;
  out.autopick = s.madnessAutopick;
  return out;
}

void set_parser(MadnessParserState s) {
  std::lock_guard g(mode().parser_mu);
  mode().parser = std::move(s);
}

// Runs fn on an action thread, counted in flight until madness_action_done.
// A thread that cannot start is logged and undone; the mode goes on.
void action_thread(const char* what, std::function<void()> fn) {
  mode().in_flight.fetch_add(1);
  auto started = madness_threads().spawn_named("madness-action", [fn = std::move(fn)] {
    fn();
    madness_action_done();
  });
  if (!started.ok()) {
    app::session_log_line(app::LogLevel::Error, "madness",
                          std::string("failed to spawn thread for ") + what + ": " + started.error());
    error_chime();
    // The action ends here: the count goes down and queued keys replay.
    madness_action_done();
  }
}

std::vector<ScopeWord> query_scope_copy() {
  std::lock_guard g(mode().scope_mu);
  return mode().query_scope.value_or(std::vector<ScopeWord>{});
}

void clear_highlights() { madness_emit_highlights({}, std::nullopt, {}, {}); }

std::vector<std::string> single_letter_labels(size_t n) {
  if (n < 2 || n > windows::kWordLabelAlphabet.size()) return {};
  return windows::hint_labels_assign(n, windows::kWordLabelAlphabet);
}

std::optional<ScopeWord> between_anchor_copy() {
  std::lock_guard g(mode().scope_mu);
  return mode().between_anchor;
}

bool same_box(const ScopeWord& a, const ScopeWord& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Labelled queries: every word of the query scope carries a label and the
// typed text is a label prefix (QInput forward, PendingVerbQ and the two
// between states, with madnessLabeledQuery on).
bool labelled_applies(const ModeSettings& s, const MadnessParserState& st) {
  return s.labelled_query && ((st.kind == SK::QInput && st.dir == Direction::Forward) || st.kind == SK::PendingVerbQ ||
                              st.kind == SK::QBetweenA || st.kind == SK::QBetweenB);
}

// The labels of a labelled query leave out the key that leaves the mode.
std::string labelled_alphabet(const MadnessBindings& b) {
  std::string out(windows::kWordLabelAlphabet);
  if (auto insert = madness_insert_key(b)) std::erase(out, *insert);
  return out;
}

size_t alnum_count(const std::string& text) {
  size_t n = 0;
  for (char32_t c : core::utf8_to_u32(text)) n += u_isalnum(static_cast<UChar32>(c)) ? 1 : 0;
  return n;
}

// Labels every word of the query scope with two letters or digits or more,
// in order, without the word `leave_out`; no scope: no labelled set.
void label_scope(const MadnessBindings& b, const std::optional<ScopeWord>& leave_out = std::nullopt) {
  std::vector<ScopeWord> words;
  bool any = false;
  {
    std::lock_guard g(mode().scope_mu);
    if (mode().query_scope && !mode().query_scope->empty()) {
      any = true;
      for (const auto& w : *mode().query_scope)
        if (alnum_count(w.text) >= 2 && !(leave_out && same_box(w, *leave_out))) words.push_back(w);
    }
  }
  if (!any) {
    std::lock_guard g(mode().scope_mu);
    mode().labelled.reset();
    return;
  }
  const auto labels = windows::hint_labels_assign(words.size(), labelled_alphabet(b));
  if (labels.size() < words.size())
    app::session_log_line(app::LogLevel::Warn, "madness/highlights",
                          "labeled set truncated: words=" + std::to_string(words.size()) +
                              " labeled=" + std::to_string(labels.size()) + " (bottom of scope dropped)");
  std::vector<LabelledWord> set;
  for (size_t i = 0; i < labels.size() && i < words.size(); ++i) set.push_back({words[i], labels[i]});
  std::lock_guard g(mode().scope_mu);
  mode().labelled = std::move(set);
}

// The labelled words whose label begins with `prefix`.
std::vector<LabelledWord> labelled_with(const std::string& prefix) {
  std::vector<LabelledWord> out;
  std::lock_guard g(mode().scope_mu);
  if (mode().labelled)
    for (const auto& e : *mode().labelled)
      if (starts_with(e.label, prefix)) out.push_back(e);
  return out;
}

// The labelled words of the typed prefix, each with the rest of its label,
// behind the between anchor in QBetweenB.
void emit_labelled() {
  const MadnessParserState st = madness_parser_state();
  bool have_set;
  {
    std::lock_guard g(mode().scope_mu);
    have_set = mode().labelled.has_value();
  }
  if (!have_set) return clear_highlights();
  std::vector<ScopeWord> rects;
  std::vector<std::string> labels;
  std::vector<size_t> anchors;
  if (st.kind == SK::QBetweenB)
    if (auto a = between_anchor_copy()) {
      rects.push_back(*a);
      labels.emplace_back();
      anchors.push_back(0);
    }
  for (const auto& e : labelled_with(st.buffer)) {
    rects.push_back(e.word);
    labels.push_back(e.label.substr(st.buffer.size()));
  }
  madness_emit_highlights(rects, std::nullopt, labels, anchors);
}

void refresh_highlights() {
  MadnessParserState st = madness_parser_state();
  if (!madness_state_is_query(st.kind)) {
    info("madness/highlights",
         std::string("emit_for_current: not in Q-state (") + madness_state_name(st.kind) + "), clearing");
    clear_highlights();
    return;
  }
  std::vector<ScopeWord> scope;
  {
    std::lock_guard g(mode().scope_mu);
    if (mode().query_scope) scope = *mode().query_scope;
  }
  auto matches = madness_match_words(scope, st.buffer);
  auto labels = single_letter_labels(matches.size());
  std::optional<size_t> selected;
  if (labels.empty() && !matches.empty())
    selected = std::min<size_t>(std::max<uint32_t>(st.count, 1), matches.size()) - 1;
  // The second word of a between-query is shown behind the first.
  std::vector<size_t> anchors;
  if (st.kind == SK::QBetweenB)
    if (auto a = between_anchor_copy()) {
      matches.insert(matches.begin(), *a);
      if (!labels.empty()) labels.insert(labels.begin(), "");
      if (selected) ++*selected;
      anchors.push_back(0);
    }
  // Typed text reaches the log only as its length.
  info("madness/highlights", std::string("emit_for_current: state=") + madness_state_name(st.kind) +
                                 " query_len=" + std::to_string(core::utf8_char_count(st.buffer)) +
                                 " scope_words=" + std::to_string(scope.size()) +
                                 " matches=" + std::to_string(matches.size() - anchors.size()) +
                                 " labels=" + std::to_string(labels.size()) +
                                 " anchors=" + std::to_string(anchors.size()));
  madness_emit_highlights(matches, selected, labels, anchors);
}

void labelled_narrow();

void enter_query(const ModeSettings& s) {
  mode().highlight_gen.fetch_add(1);
  std::optional<std::vector<ScopeWord>> copy;
  {
    std::lock_guard g(mode().scope_mu);
    mode().labelled.reset();
    mode().between_anchor.reset();
    copy = mode().screen_scope;
    mode().query_scope = copy;
  }
  if (!copy) {
    // The screen-text probe fills the scope when it runs.
    app::session_log_line(app::LogLevel::Debug, "madness/probe", "q-fallback: no screen-text scope");
    madness_schedule_probe("q-fallback", std::chrono::milliseconds(0));
    clear_highlights();
    return;
  }
  info("madness/probe", "q: scope served from cache (words=" + std::to_string(copy->size()) + ")");
  if (labelled_applies(s, madness_parser_state())) {
    label_scope(madness_bindings_build(s.primary, s.secondary));
    labelled_narrow();
    return;
  }
  refresh_highlights();
}

void leave_query() {
  mode().highlight_gen.fetch_add(1);
  {
    std::lock_guard g(mode().scope_mu);
    mode().query_scope.reset();
    mode().between_anchor.reset();
  }
  clear_highlights();
}

// Shows the given words until the labels expire (250 ms, by generation).
void show_until_expiry(const std::vector<ScopeWord>& words, std::optional<size_t> selected) {
  const uint32_t gen = mode().highlight_gen.fetch_add(1) + 1;
  madness_emit_highlights(words, selected, {}, {});
  auto r = madness_threads().spawn_named("madness-labels", [gen] { madness_labels_expire(gen); });
  if (!r.ok()) madness_labels_expire(gen);
}

// The matches of a query that ran until the labels expire, the one the
// caret picks (the n-th below it) selected.
void query_preview(const std::string& text, uint32_t n) {
  auto matches = madness_match_words(query_scope_copy(), text);
  std::optional<size_t> selected;
  if (!matches.empty()) selected = label_index_from_caret(matches, n, platform::macos::frontmost_caret_point());
  show_until_expiry(matches, selected);
}

void run_query(const std::string& text, Direction dir, uint32_t n, std::optional<MadnessVerb> verb) {
  if (text.empty()) return;
  n = std::clamp<uint32_t>(n, 1, kMaxMotionCount);
  if (dir == Direction::Backward)
    return action_thread("query back", [text, n] { madness_query_back(text, n); });
  auto matches = madness_match_words(query_scope_copy(), text);
  if (matches.size() >= n) {
    const ScopeWord w = matches[n - 1];
    if (verb) return action_thread("verb on word", [w, v = *verb] { madness_word_verb(w.x, w.y, w.h, v); });
    return action_thread("word click", [text, n] {
      // The word is looked up again just before the click: a newer capture
      // may have lost it.
      auto now = madness_match_words(madness_screen_scope().value_or(std::vector<ScopeWord>{}), text);
      if (now.size() < n) {
        info("madness/search", "java-click: no OCR match available, falling back to decomposition");
        return madness_query_decomposed(text, n);
      }
      const ScopeWord& at = now[n - 1];
      madness_word_click(at.x + at.w / 2, at.y + at.h / 2);
    });
  }
  if (verb) return error_chime();
  action_thread("query", [text, n] { madness_query_forward(text, n); });
}

// Word A, then word B, of a between-query; with both, the action runs on the
// span from the earlier to the later one.
void between_pick(const ScopeWord& word, const MadnessParserState& st) {
  if (st.kind == SK::QBetweenA) {
    {
      std::lock_guard g(mode().scope_mu);
      mode().between_anchor = word;
    }
    MadnessParserState next;
    next.kind = SK::QBetweenB;
    next.verb = st.verb;
    set_parser(next);
    typing_feedback::musical_notes_play("t");
    const ModeSettings s = mode_settings();
    if (labelled_applies(s, next)) {
      label_scope(madness_bindings_build(s.primary, s.secondary), word);
      emit_labelled();
    } else {
      refresh_highlights();
    }
    madness_emit_state();
    return;
  }
  std::optional<ScopeWord> anchor;
  {
    std::lock_guard g(mode().scope_mu);
    anchor = std::exchange(mode().between_anchor, std::nullopt);
  }
  set_parser({});
  const uint32_t gen = mode().highlight_gen.fetch_add(1) + 1;
  if (auto r = madness_threads().spawn_named("madness-labels", [gen] { madness_labels_expire(gen); }); !r.ok())
    madness_labels_expire(gen);
  if (!anchor) return error_chime();
  ScopeWord a = *anchor, b = word;
  const int32_t ca = a.y + a.h / 2, cb = b.y + b.h / 2;
  if (cb < ca || (cb == ca && b.x < a.x)) std::swap(a, b);
  action_thread("between", [a, b, verb = st.verb, words = query_scope_copy()] {
    madness_between_verb(a, b, verb, words);
  });
  madness_emit_state();
}

// A word picked by its label: the second word of a between-query, or the
// word the query's verb applies to or the caret goes to.
void pick_word(const ScopeWord& word) {
  const MadnessParserState st = madness_parser_state();
  if (st.kind == SK::QBetweenA || st.kind == SK::QBetweenB) return between_pick(word, st);
  set_parser({});
  if (st.kind == SK::PendingVerbQ && st.verb) {
    action_thread("verb on word", [word, v = *st.verb] { madness_word_verb(word.x, word.y, word.h, v); });
  } else if (st.kind == SK::QInput) {
    action_thread("word click", [word] { madness_word_click(word.x + word.w / 2, word.y + word.h / 2); });
  }
  show_until_expiry({word}, 0);
  madness_emit_state();
}

// After the label prefix changed: a prefix that no label begins is dropped;
// one word left is picked, else the remaining labels are shown.
void labelled_narrow() {
  MadnessParserState st = madness_parser_state();
  if (!st.buffer.empty() && labelled_with(st.buffer).empty()) {
    std::lock_guard g(mode().parser_mu);
    mode().parser.buffer.clear();
    st.buffer.clear();
  }
  auto hits = labelled_with(st.buffer);
  if (hits.size() == 1) return pick_word(hits.front().word);
  emit_labelled();
}

// Return: runs the typed query.
void remember_query(const std::string& text, Direction dir) {
  std::lock_guard g(mode().last_mu);
  mode().last_query = Mode::LastQuery{text, dir};
}

// Runs a typed query (QInput or PendingVerbQ with text) and previews it.
void accept_query(const MadnessParserState& st, uint32_t count) {
  const Direction dir = st.kind == SK::QInput ? st.dir : Direction::Forward;
  const std::optional<MadnessVerb> verb = st.kind == SK::QInput ? std::nullopt : st.verb;
  remember_query(st.buffer, dir);
  run_query(st.buffer, dir, count, verb);
  query_preview(st.buffer, count);
}

// The single match of the typed text is taken at once (the Space tap, and
// each query key with madnessAutopick on). True when it acted.
bool accept_single_match() {
  const MadnessParserState st = madness_parser_state();
  if (labelled_applies(mode_settings(), st) || st.buffer.empty()) return false;
  auto matches = madness_match_words(query_scope_copy(), st.buffer);
  if (matches.size() != 1) return false;
  if (st.kind == SK::QInput || st.kind == SK::PendingVerbQ) {
    set_parser({});
    accept_query(st, 1);
  } else if (st.kind == SK::QBetweenA || st.kind == SK::QBetweenB) {
    between_pick(matches.front(), st);
  } else {
    return false;
  }
  madness_emit_state();
  return true;
}

bool autopick(const ModeSettings& s) { return s.autopick && accept_single_match(); }

// Space (or Shift while the inverter is active) with a letter in a query
// with text picks the match that carries that letter as its label.
void label_letter_pick(const MadnessParserState& st, char32_t ch) {
  auto matches = madness_match_words(query_scope_copy(), st.buffer);
  const auto labels = single_letter_labels(matches.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] != core::u32_to_utf8(std::u32string(1, ch))) continue;
    if (st.kind == SK::QBetweenA || st.kind == SK::QBetweenB) return between_pick(matches[i], st);
    set_parser({});
    const uint32_t n = static_cast<uint32_t>(i + 1);
    remember_query(st.buffer, Direction::Forward);
    run_query(st.buffer, Direction::Forward, n, st.kind == SK::PendingVerbQ ? st.verb : std::nullopt);
    query_preview(st.buffer, n);
    madness_emit_state();
    return;
  }
}

void handle_return() {
  const MadnessParserState st = madness_parser_state();
  if (labelled_applies(mode_settings(), st)) {
    auto hits = labelled_with(st.buffer);
    if (!hits.empty()) return pick_word(hits.front().word);
    set_parser({});
    {
      std::lock_guard g(mode().scope_mu);
      mode().labelled.reset();
    }
    leave_query();
    madness_emit_state();
    return;
  }
  if (st.kind == SK::QBetweenA || st.kind == SK::QBetweenB) {
    auto matches = madness_match_words(query_scope_copy(), st.buffer);
    if (!st.buffer.empty() && !matches.empty()) {
      between_pick(matches.front(), st);
    } else {
      set_parser({});
      leave_query();
    }
    madness_emit_state();
    return;
  }
  set_parser({});
  if ((st.kind == SK::QInput || st.kind == SK::PendingVerbQ) && !st.buffer.empty())
    accept_query(st, st.count);
  else
    leave_query();
  madness_emit_state();
}

void exit_later(shell::App& app, bool replayed) {
  if (replayed) return madness_exit(app);
  auto r = madness_threads().spawn_named("madness-exit", [&app] { madness_exit(app); });
  if (!r.ok()) madness_exit(app);
}

bool is_modifier(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::CapsLock: case Key::ControlLeft: case Key::ControlRight:
    case Key::MetaLeft: case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

// Under the queue's lock: queues a live key when an action runs, the queue
// drains or already holds keys. True when the key was taken.
bool queue_if_busy(const MadnessKey& k) {
  std::lock_guard g(mode().queue_mu);
  if (mode().in_flight.load() == 0 && !mode().draining.load() && mode().queue.empty()) return false;
  QueuedKey q;
  q.key = k.key;
  q.payload = k.payload;
  q.enqueued = core::clock().now();
  q.ch = k.ch.value_or(kNoChar);
  q.shift = k.shift;
  q.space = k.space;
  if (mode().queue.push(q) == PushResult::Dropped) {
    app::session_log_line(app::LogLevel::Warn, "madness",
                          "queue: full at " + std::to_string(kQueueCapacity) + " entries, key dropped");
    error_chime();
  }
  return true;
}

void drain() {
  shell::App* app = mode().app.load();
  if (!app) return;
  for (;;) {
    bool expected = false;
    if (!mode().draining.compare_exchange_strong(expected, true)) return;
    if (!mode().active.load()) {
      size_t n;
      {
        std::lock_guard g(mode().queue_mu);
        n = mode().queue.clear();
      }
      if (n > 0) info("madness", "queue: cleared " + std::to_string(n) + " entries on exit");
      mode().draining.store(false);
      return;
    }
    size_t replayed = 0;
    while (mode().active.load() && mode().in_flight.load() == 0) {
      std::optional<QueuedKey> next;
      bool stale = false;
      size_t discarded = 0;
      {
        std::lock_guard g(mode().queue_mu);
        if (mode().queue.oldest_stale(core::clock().now())) {
          stale = true;
          discarded = mode().queue.clear();
        } else {
          next = mode().queue.take_one();
        }
      }
      if (stale) {
        set_parser({});
        info("madness", "queue: discarded " + std::to_string(discarded) + " entries (stale)");
        error_chime();
        break;
      }
      if (!next) break;
      ++replayed;
      MadnessKey k{next->key, next->payload, std::nullopt, false, false, next->shift, false, next->space};
      if (next->ch != kNoChar) k.ch = next->ch;
      madness_handle_key(k, *app, true);
    }
    if (replayed > 0) info("madness", "queue: drained " + std::to_string(replayed) + " entries");
    mode().draining.store(false);
    bool again;
    {
      std::lock_guard g(mode().queue_mu);
      again = mode().active.load() && mode().in_flight.load() == 0 && !mode().queue.empty();
    }
    if (!again) return;
  }
}

uint32_t batch_count(uint32_t n) { return std::clamp<uint32_t>(n, 1, kMaxBatchCount); }

bool repeatable(CK k) {
  return k == CK::VerbWithMotion || k == CK::VerbWithTextObject || k == CK::VerbLine || k == CK::VerbStandalone ||
         k == CK::Parser || k == CK::Indent;
}

std::optional<Mode::LastQuery> last_query() {
  std::lock_guard g(mode().last_mu);
  return mode().last_query;
}

// A motion, or a verb over it (LineChar, RepeatLastQuery and GotoLine have
// runners of their own).
void motion_command(const MadnessMotion& m, uint32_t count, std::optional<MadnessVerb> verb) {
  switch (m.kind) {
    case MK::LineChar: {
      const uint32_t n = batch_count(count);
      return action_thread("line-character walk", [m, n, verb] { madness_line_char_walk(n, m.ch, m.dir, verb); });
    }
    case MK::GotoLine:
      if (verb) return action_thread("goto-line verb", [m, v = *verb] { madness_verb_goto_line(m.line, v); });
      return action_thread("goto-line", [m] { madness_goto_line(m.line); });
    case MK::RepeatLastQuery:
      if (auto q = last_query()) run_query(q->text, m.dir, count, verb);
      return;
    default:
      break;
  }
  auto keys = madness_motion_keys(m);
  if (!keys) return;
  const uint32_t n = std::clamp<uint32_t>(count, 1, kMaxMotionCount);
  const bool jump = m.kind == MK::DocStart || m.kind == MK::DocEnd;
  if (verb)
    return action_thread("verb+motion", [k = *keys, n, v = *verb] { madness_verb_motion(k.modifiers, k.key, n, v); });
  action_thread("motion", [k = *keys, n, jump] { madness_motion(k.modifiers, k.key, n, jump); });
}

}  // namespace

bool madness_active() { return mode().active.load(); }
uint32_t madness_actions_in_flight() { return mode().in_flight.load(); }

core::ThreadGroup& madness_threads() {
  static auto* g = new core::ThreadGroup("madness");
  return *g;
}

MadnessParserState madness_parser_state() {
  std::lock_guard g(mode().parser_mu);
  return mode().parser;
}

bool madness_in_query_input() { return madness_state_is_query(madness_parser_state().kind); }

void madness_screen_scope_set(std::optional<std::vector<ScopeWord>> words) {
  // Folded outside the lock: once per scope instead of once per keystroke.
  std::shared_ptr<const FoldedScope> folded;
  if (words) folded = std::make_shared<const FoldedScope>(madness_fold_scope(*words));
  std::lock_guard g(mode().scope_mu);
  mode().screen_scope = std::move(words);
  mode().screen_folded = std::move(folded);
}

std::shared_ptr<const FoldedScope> madness_screen_scope_folded() {
  std::lock_guard g(mode().scope_mu);
  return mode().screen_folded;
}

FoldedScope madness_fold_scope(std::vector<ScopeWord> words) {
  FoldedScope out;
  out.folded.reserve(words.size());
  for (const auto& w : words) out.folded.push_back(core::fold_text_for_match(w.text));
  out.words = std::move(words);
  return out;
}

std::vector<ScopeWord> madness_match_folded(const FoldedScope& scope, const std::string& query) {
  std::vector<ScopeWord> out;
  if (query.empty()) return out;
  const std::string q = core::fold_text_for_match(query);
  for (size_t i = 0; i < scope.words.size(); ++i)
    if (scope.folded[i].find(q) != std::string::npos) out.push_back(scope.words[i]);
  return out;
}

std::optional<std::vector<ScopeWord>> madness_screen_scope() {
  std::lock_guard g(mode().scope_mu);
  return mode().screen_scope;
}

uint32_t madness_capture_gen() { return mode().probe_gen.load(); }
uint32_t madness_highlight_gen() { return mode().highlight_gen.load(); }

void madness_labels_expire(uint32_t gen) {
  core::clock().sleep_for(kLabelExpiry);
  if (mode().highlight_gen.load() != gen) return;
  {
    std::lock_guard g(mode().scope_mu);
    mode().query_scope.reset();
  }
  clear_highlights();
}

void madness_accept_flag_raise() { mode().accept_flag.store(true); }
void madness_accept_flag_lower() { mode().accept_flag.store(false); }

bool madness_query_autoaccept() {
  if (!mode().accept_flag.exchange(false)) return false;
  return accept_single_match();
}

WordCacheProbe& madness_word_cache_probe() {
  static auto* probe = new WordCacheProbe(ProbePorts{
      [] { return madness_active(); },
      [] {
        if (mode().in_flight.load() > 0) return false;
        if (!madness_in_query_input()) return true;
        std::lock_guard g(mode().scope_mu);
        return !mode().query_scope || mode().query_scope->empty();
      },
      [] { return madness_capture_gen(); },
      [] { return rewind_marker_shown_take(); },
      [] { windows::command_overlay_emit("madness-rewind-marker", {{"show", false}}); },
      [](uint64_t limit_ms) {
        auto report = platform::macos::ocr_with_timeout(limit_ms);
        ScreenCapture out;
        out.ok = report.success;
        out.source = report.source;
        out.error = report.error.value_or("");
        for (const auto& w : report.words) out.words.push_back({w.text, w.x, w.y, w.w, w.h});
        return out;
      },
      [](std::vector<ScopeWord> words) {
        madness_screen_scope_set(words);
        madness_rewind_reanchor_cached(words);
        bool feed = false;
        if (madness_in_query_input()) {
          std::lock_guard g(mode().scope_mu);
          if (!mode().query_scope || mode().query_scope->empty()) {
            mode().query_scope = words;
            feed = true;
          }
        }
        if (!feed) return;
        // A labelled query labels the words it waited for.
        const ModeSettings s = mode_settings();
        if (labelled_applies(s, madness_parser_state())) {
          label_scope(madness_bindings_build(s.primary, s.secondary));
          labelled_narrow();
        } else {
          refresh_highlights();
        }
      },
      [] { rewind_marker_emit(); },
      [](std::function<void()> body) { return madness_threads().spawn_named("madness-probe", std::move(body)); },
  });
  return *probe;
}

void madness_schedule_probe(const std::string& trigger, std::chrono::milliseconds delay) {
  if (trigger == "input") mode().probe_gen.fetch_add(1);
  madness_word_cache_probe().schedule(trigger, delay);
}

size_t label_index_from_caret(const std::vector<ScopeWord>& boxes, uint32_t n,
                              std::optional<std::pair<int32_t, int32_t>> caret) {
  if (boxes.empty()) return 0;
  const size_t c = n == 0 ? 0 : n - 1;
  if (caret) {
    std::vector<size_t> below;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].y + boxes[i].h / 2 >= caret->second) below.push_back(i);
    if (!below.empty()) return below[std::min(c, below.size() - 1)];
  }
  return std::min(c, boxes.size() - 1);
}

std::vector<ScopeWord> madness_match_words(const std::vector<ScopeWord>& scope, const std::string& query) {
  std::vector<ScopeWord> out;
  if (query.empty()) return out;
  const std::string q = core::fold_text_for_match(query);
  for (const auto& w : scope)
    if (core::fold_text_for_match(w.text).find(q) != std::string::npos) out.push_back(w);
  return out;
}

void madness_emit_state() {
  const ModeSettings s = mode_settings();
  const MadnessBindings bindings = madness_bindings_build(s.primary, {});
  const std::string buffer = madness_buffer_text(madness_parser_state(), bindings);
  const Legend legend = madness_legend(s.primary);
  auto entries = [](const std::vector<LegendEntry>& list) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const auto& e : list) a.push_back({{"key", std::string(1, e.key)}, {"label", e.label}});
    return a;
  };
  nlohmann::ordered_json payload = {
      {"active", mode().active.load()},
      {"tint", s.tint},
      {"show_label", s.show_label},
      {"buffer", buffer},
      {"legend", {{"base", entries(legend.base)}, {"shift", entries(legend.shift)}}},
      {"gen", mode().gen.load()},
  };
  windows::command_overlay_emit("madness-state", payload);
}

void madness_emit_highlights(const std::vector<ScopeWord>& words, std::optional<size_t> selected,
                             const std::vector<std::string>& labels, const std::vector<size_t>& anchors) {
  nlohmann::ordered_json rects = nlohmann::ordered_json::array();
  std::string first3;
  for (size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    rects.push_back({{"x", w.x}, {"y", w.y}, {"w", w.w}, {"h", w.h}});
    if (i < 3)
      first3 += std::string(i ? ", " : "") + "(" + std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                std::to_string(w.w) + "," + std::to_string(w.h) + ")";
  }
  info("madness/highlights", "emit: rects=" + std::to_string(words.size()) + " selected=" +
                                 (selected ? "Some(" + std::to_string(*selected) + ")" : std::string("None")) +
                                 " labels=" + std::to_string(labels.size()) + " first3=[" + first3 + "]");
  using oj = nlohmann::ordered_json;
  windows::command_overlay_emit("madness-highlights",
                                {{"rects", rects},
                                 {"selected", selected ? oj(*selected) : oj(nullptr)},
                                 {"labels", labels},
                                 {"anchorIndices", anchors}});
}

void madness_overlay_ready(const std::string& label) {
  if (!mode().active.load() || label.rfind("command-overlay-", 0) != 0) return;
  madness_emit_state();
}

void madness_enter(shell::App& app) {
  if (mode().active.exchange(true)) return;
  mode().app.store(&app);
  mode().gen.store(windows::activation_trace_start("madness", keyboard::mode_trigger_take()));
  keyboard::modal_layer_last_entered().store(static_cast<uint8_t>(keyboard::ModalLayer::Madness));
  set_parser({});
  keyboard::modal_mode_entered("madness");
  keyboard::key_buffer_clear();
  // The completion popup goes while the mode owns the keyboard.
  if (auto* hook = keyboard::hook_shared()) keyboard::expansion_popup_dismiss(&hook->flags.popup_visible);
  madness_locator_timer_clear();
  madness_rewind_reset();
  madness_schedule_probe("entry", std::chrono::milliseconds(0));
  auto out = windows::command_overlay_show(app, windows::kOverlayUserMadness);
  windows::activation_trace_prepared(out.created, out.placed, out.monitors);
  madness_emit_state();
  windows::activation_trace_emit();
  windows::overlay_windows_show(out.labels);
  windows::activation_trace_revealed();
  info("madness", "ENTERED");
}

void madness_exit(shell::App& app) {
  if (!mode().active.exchange(false)) return;
  windows::activation_trace_finish("madness");
  size_t n;
  {
    std::lock_guard g(mode().queue_mu);
    n = mode().queue.clear();
  }
  if (n > 0) info("madness", "queue: cleared " + std::to_string(n) + " entries on exit");
  mode().repeat_countdown.store(0);
  keyboard::modal_layer_clear(keyboard::ModalLayer::Madness);
  set_parser({});
  {
    std::lock_guard g(mode().last_mu);
    mode().last_command.reset();
  }
  mode().highlight_gen.fetch_add(1);
  {
    std::lock_guard g(mode().scope_mu);
    mode().query_scope.reset();
    mode().screen_scope.reset();
    mode().screen_folded.reset();
  }
  {
    std::lock_guard g(mode().scope_mu);
    mode().between_anchor.reset();
    mode().labelled.reset();
  }
  mode().probe_gen.fetch_add(1);
  clear_highlights();
  madness_locator_timer_clear();
  madness_rewind_reset();
  madness_hold_clear();
  keyboard::modal_mode_left("madness");
  halfqwerty::halfqwerty_tint_refresh();
  madness_emit_state();
  windows::command_overlay_release(app, windows::kOverlayUserMadness);
  info("madness", "EXITED");
}

void madness_toggle(shell::App& app) {
  if (madness_active())
    madness_exit(app);
  else
    madness_enter(app);
}

void madness_handle_key(const MadnessKey& k, shell::App& app, bool replayed) {
  if (is_modifier(k.key) || k.ctrl || k.alt || k.cmd) return;
  if (!replayed && queue_if_busy(k)) return;
  const ModeSettings s = mode_settings();

  if (k.key == Key::Return || k.key == Key::KpReturn) return handle_return();
  // A tap of Space while a query is typed accepts it when one word matches.
  if (k.key == Key::Space && !k.space && madness_in_query_input() && accept_single_match()) return;

  if (k.key == Key::Backspace) {
    bool changed = false, query = false;
    {
      std::lock_guard g(mode().parser_mu);
      auto& p = mode().parser;
      if ((p.kind == SK::Idle || p.kind == SK::Count) && s.remove_on_backspace) {
        const uint32_t count = p.kind == SK::Count ? p.count : 1;
        p = MadnessParserState{};
        p.kind = SK::PendingVerb;
        p.verb = MadnessVerb::Remove;
        p.count = count;
        changed = true;
      } else if (madness_state_is_query(p.kind)) {
        auto cps = core::utf8_to_u32(p.buffer);
        if (!cps.empty()) cps.pop_back();
        p.buffer = core::u32_to_utf8(cps);
        changed = query = true;
      }
    }
    if (query) {
      if (labelled_applies(s, madness_parser_state()))
        labelled_narrow();
      else if (!autopick(s))
        refresh_highlights();
    }
    if (changed) madness_emit_state();
    return;
  }

  if (!k.ch) return;
  char32_t ch = *k.ch;
  if (ch < 32 || (ch >= 127 && ch <= 159)) return;
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  const bool letter = ch >= 'a' && ch <= 'z';

  const MadnessBindings bindings = madness_bindings_build(s.primary, s.secondary);
  const MadnessParserState before = madness_parser_state();
  const bool insert_key =
      !k.shift && ch < 128 && madness_insert_key(bindings) == std::optional<char>(static_cast<char>(ch));

  // A labelled query: the insert key leaves, letters type a label prefix.
  if (labelled_applies(s, before)) {
    if (insert_key) return exit_later(app, replayed);
    if (!letter) return;
    const std::string prefix = before.buffer + static_cast<char>(ch);
    const auto hits = labelled_with(prefix);
    if (hits.empty()) return;
    {
      std::lock_guard g(mode().parser_mu);
      mode().parser.buffer = prefix;
    }
    if (hits.size() == 1) return pick_word(hits.front().word);
    emit_labelled();
    madness_emit_state();
    return;
  }

  // The pick modifier with a letter picks a match of the typed text by label.
  const bool pick_modifier = k.space || (k.shift && halfqwerty::inverter_active().load());
  if (pick_modifier && madness_state_is_query(before.kind) && !before.buffer.empty()) {
    label_letter_pick(before, ch);
    return;
  }

  if (insert_key && (before.kind == SK::Idle || before.kind == SK::Count || before.kind == SK::PendingVerb ||
                     before.kind == SK::PendingVerbCount))
    return exit_later(app, replayed);

  const bool shift_layer = k.shift && letter;
  if (!madness_state_takes_text(before.kind)) {
    if (auto a = madness_binding_lookup(bindings, ch, shift_layer)) {
      if (a->kind == MadnessAction::Kind::HandoffPowerUser || a->kind == MadnessAction::Kind::HandoffHighlight) {
        const bool to_power_user = a->kind == MadnessAction::Kind::HandoffPowerUser;
        keyboard::ModalMode* next = keyboard::modal_mode(to_power_user ? "power_user" : "highlight");
        if (!next) {
          app::session_log_line(app::LogLevel::Debug, "madness", std::string(a->name) + ": mode not available");
          return;
        }
        // The hand-off acts only when the mode is switched on and not up yet.
        if (!(to_power_user ? s.power_user_enabled : s.highlight_enabled) || next->active()) return;
        if (to_power_user) {
          // Modal editing ends and power-user navigation takes the keyboard.
          set_parser({});
          madness_exit(app);
        }
        // Highlight runs over modal editing, which stays active underneath;
        // the rewind marker goes, as highlight draws on top.
        if (!to_power_user) madness_rewind_reset();
        next->enter("madness");
        return;
      }
    }
  }

  ParseResult r;
  {
    std::lock_guard g(mode().parser_mu);
    r = madness_parse_key(mode().parser, ch, bindings, shift_layer);
    mode().parser = r.state;
  }
  if (r.command && r.command->kind != CK::Cancel) {
    app::session_log_line(app::LogLevel::Debug, "madness",
                          "action: " + madness_command_debug(*r.command) + " (c=" + core::u32_to_utf8(std::u32string(1, ch)) + ")");
    madness_run_command(*r.command, app);
  }
  const bool was_q = madness_state_is_query(before.kind), is_q = madness_state_is_query(r.state.kind);
  if (!was_q && is_q)
    enter_query(s);
  else if (was_q && is_q && autopick(s))
    return;
  else if (was_q && is_q)
    refresh_highlights();
  else if (was_q && !is_q)
    leave_query();
  madness_emit_state();
}

void madness_run_command(const MadnessCommand& c, shell::App& app) {
  if (repeatable(c.kind)) {
    std::lock_guard g(mode().last_mu);
    mode().last_command = c;
  }
  switch (c.kind) {
    case CK::Motion:
      return motion_command(c.motion, c.count, std::nullopt);
    case CK::VerbWithMotion:
      return motion_command(c.motion, c.count, c.verb);
    case CK::VerbWithTextObject: {
      const MadnessVerb v = c.verb;
      const MadnessTextObject o = c.object;
      if (o == MadnessTextObject::InsideWord || o == MadnessTextObject::OutsideWord)
        return action_thread("word object", [n = c.count, v, o] { madness_word_object(n, v, o); });
      return action_thread("container object", [v, o] { madness_container_object(v, o); });
    }
    case CK::VerbLine: {
      const uint32_t n = std::clamp<uint32_t>(c.count, 1, kMaxMotionCount);
      if (c.verb == MadnessVerb::Change) return action_thread("change line", [n] { madness_change_line(n); });
      return action_thread("line verb", [n, v = c.verb] { madness_line_verb(n, v); });
    }
    case CK::VerbStandalone: {
      const uint32_t n = batch_count(c.count);
      switch (c.verb) {
        case MadnessVerb::Paste: return action_thread("paste", [n] { madness_standalone_chord('V', n); });
        case MadnessVerb::Undo: return action_thread("undo", [n] { madness_standalone_chord('Z', n); });
        case MadnessVerb::Redo: return action_thread("redo", [n] { madness_standalone_chord('Y', n); });
        case MadnessVerb::Insert: return exit_later(app, false);
        case MadnessVerb::OpenBelow: return action_thread("open below", madness_open_below);
        case MadnessVerb::OpenAbove: return action_thread("open above", madness_open_above);
        default: return;
      }
    }
    case CK::RepeatLast: {
      std::optional<MadnessCommand> last;
      {
        std::lock_guard g(mode().last_mu);
        last = mode().last_command;
      }
      if (!last) return;
      const uint32_t n = std::min<uint32_t>(std::max<uint32_t>(c.count, 1), kMaxBatchCount);
      mode().repeat_countdown.store(n - 1);
      madness_run_command(*last, app);
      // A command without an action thread is not repeated later.
      if (mode().in_flight.load() == 0) mode().repeat_countdown.store(0);
      return;
    }
    case CK::Rewind:
      return action_thread("rewind", madness_rewind_jump);
    case CK::Parser:
      app::session_log_line(app::LogLevel::Debug, "madness", "parser is not available on this OS yet");
      return error_chime();
    case CK::Indent: {
      const uint32_t n = batch_count(c.count);
      if (c.dir == Direction::Forward) return action_thread("indent", [n] { madness_indent_line(n); });
      return action_thread("outdent", [n] { madness_tab_keys(true, n); });
    }
    case CK::Tab: {
      const uint32_t n = batch_count(c.count);
      const bool reverse = c.dir == Direction::Backward;
      return action_thread("tab", [n, reverse] { madness_tab_keys(reverse, n); });
    }
    case CK::Cancel:
      return;
  }
}

void madness_action_done() {
  if (mode().in_flight.fetch_sub(1) > 1) return;
  shell::App* app = mode().app.load();
  if (mode().active.load()) {
    mode().probe_gen.fetch_add(1);
    madness_schedule_probe("action", std::chrono::milliseconds(400));
  }
  if (mode().active.load() && app) {
    uint32_t left = mode().repeat_countdown.load();
    std::optional<MadnessCommand> last;
    {
      std::lock_guard g(mode().last_mu);
      last = mode().last_command;
    }
    if (left > 0 && last) {
      mode().repeat_countdown.store(left - 1);
      madness_run_command(*last, *app);
      return;
    }
  }
  mode().repeat_countdown.store(0);
  drain();
}

}  // namespace quillon::madness
