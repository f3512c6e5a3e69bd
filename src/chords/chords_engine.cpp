#include "core/utf8.h"
#include "chords/chords_engine.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "app/logger.h"
#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "keyboard/key_buffer.h"
#include "chords/chords_parts.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_context.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/text_classes.h"
#include "keyboard/typing_feedback.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/type_text.h"
#include "settings/list_stores/chords_store.h"
#include "settings/store/settings_store.h"
#include "settings/window_matching.h"

namespace quillon::chords {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace mac = platform::macos;
using settings::Chord;
using settings::ChordAction;
using Kind = settings::ChordAction::Kind;
using Instant = core::SteadyTime;
using std::chrono::milliseconds;

namespace {

constexpr const char* kTarget = "chords";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

// ---- the user's chords, compiled once per published list ----

char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

using KeySet = std::vector<char32_t>;  // sorted, without repeats

struct CompiledChord {
  KeySet keys;
  const Chord* chord;
};

struct CompiledChords {
  std::shared_ptr<const settings::ChordsData> source;
  std::vector<CompiledChord> chords;
};

std::shared_ptr<const CompiledChords> compile(std::shared_ptr<const settings::ChordsData> data) {
  auto out = std::make_shared<CompiledChords>();
  out->chords.reserve(data->items.size());
  for (const auto& c : data->items) {
    KeySet keys;
    for (const auto& k : c.keys) {
      auto u = core::utf8_to_u32(k);
      if (!u.empty()) keys.push_back(ascii_lower(u[0]));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    out->chords.push_back(CompiledChord{std::move(keys), &c});
  }
  out->source = std::move(data);
  return out;
}

std::shared_ptr<const CompiledChords> compiled_chords(const std::shared_ptr<const settings::ChordsData>& data) {
  static std::mutex mu;
  static std::shared_ptr<const CompiledChords> cached;
  std::lock_guard lk(mu);
  if (!cached || cached->source != data) cached = compile(data);
  return cached;
}

bool command_runs_from_chord(const std::string& command) {
  static constexpr std::string_view kCommands[] = {"toggle_newline",      "toggle_expansion", "toggle_didivovuv",
                                                   "toggle_smart_editor", "didivovuv",        "tether_push",
                                                   "tether_discard",      "ocr_to_clipboard"};
  return std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands);
}

bool is_candidate(const ChordAction& a, const settings::Settings& s) {
  switch (a.kind) {
    case Kind::Combo: case Kind::Text: case Kind::ActivateWindowPicker: case Kind::ActivateElementHints:
    case Kind::Unknown:
      return true;
    case Kind::ActivateMadness: return s.madnessModeEnabled && !s.madnessModeChordDisabled;
    case Kind::ActivatePowerUserNav: return s.powerUserNavEnabled && !s.powerUserNavChordDisabled;
    // Highlight mode's chord fires like the other modes' chords: while the
    // mode is on and its chord is not switched off.
    case Kind::ActivateHighlightMode: return s.highlightModeEnabled && !s.highlightModeChordDisabled;
    // A gesture chord holds a capture while its keys stay down.
    case Kind::ActivateMouseGestures: return s.mouseGesturesEnabled && !s.mouseGesturesChordDisabled;
    case Kind::Command: return command_runs_from_chord(a.command);
    case Kind::RunChain:
    case Kind::MadnessSequence:
      return false;
  }
  return false;
}

// The chords that may fire now, in stored order (kept alive with their list).
struct Candidates {
  std::shared_ptr<const CompiledChords> all;
  std::vector<const CompiledChord*> list;

  const CompiledChord* exact(const KeySet& set) const {
    for (auto* c : list)
      if (c->keys == set) return c;
    return nullptr;
  }
  const CompiledChord* wider(const KeySet& set) const {
    for (auto* c : list)
      if (c->keys.size() > set.size() && std::includes(c->keys.begin(), c->keys.end(), set.begin(), set.end()))
        return c;
    return nullptr;
  }
  bool contains(char32_t lowered) const {
    for (auto* c : list)
      if (std::binary_search(c->keys.begin(), c->keys.end(), lowered)) return true;
    return false;
  }
};

// ---- the engine's state ----

struct PendingKey {
  char32_t lowered;
  char32_t typed;
  Instant pressed_at;
};

struct Pending {
  std::vector<PendingKey> keys;
  std::vector<mac::Key> pressed;
  uint64_t generation = 0;
  bool released = false;
};

struct Releasing {
  std::deque<HoldEntry> queue;
  const char* reason = "";
  uint64_t generation = 0;
  uint32_t appended = 0;
  bool boundary = false;
};

struct Engine {
  std::mutex mu;  // the state lock
  std::variant<std::monostate, Pending, Releasing> state;
};

Engine& engine() {
  static auto* e = new Engine();
  return *e;
}

std::atomic<uint64_t>& chord_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

struct LastKey {
  std::mutex mu;
  std::optional<Instant> at;
};
LastKey& last_key() {
  static auto* l = new LastKey();
  return *l;
}

struct FrenzyRun {
  std::mutex mu;
  uint32_t run = 0;
  std::optional<Instant> last;
};
FrenzyRun& frenzy() {
  static auto* f = new FrenzyRun();
  return *f;
}

struct EchoQueue {
  std::mutex mu;
  std::deque<char32_t> chars;
};
EchoQueue& echo() {
  static auto* q = new EchoQueue();
  return *q;
}

std::atomic<int64_t> g_last_bypass_pid{0};
std::atomic<bool> g_fail_threads{false};

int64_t whole_ms(Instant from, Instant to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

uint32_t frenzy_run_update(Instant now, uint32_t rearm_ms) {
  auto& f = frenzy();
  std::lock_guard lk(f.mu);
  if (!f.last || whole_ms(*f.last, now) > static_cast<int64_t>(rearm_ms))
    f.run = 1;
  else if (f.run < UINT32_MAX)
    ++f.run;
  f.last = now;
  return f.run;
}

std::string utf8_of(char32_t c) { return core::u32_to_utf8(std::u32string_view(&c, 1)); }

KeySet pending_set(const Pending& p, std::optional<char32_t> extra) {
  KeySet set;
  for (const auto& k : p.keys) set.push_back(k.lowered);
  if (extra) set.push_back(*extra);
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

void add_keys(std::vector<mac::Key>& pressed, std::span<const mac::Key> keys) {
  for (const auto& k : keys)
    if (std::find(pressed.begin(), pressed.end(), k) == pressed.end()) pressed.push_back(k);
}

size_t typed_bytes(const Pending& p) {
  size_t n = 0;
  for (const auto& k : p.keys) n += utf8_of(k.typed).size();
  return n;
}

std::deque<HoldEntry> typed_queue(const Pending& p) {
  std::deque<HoldEntry> q;
  for (const auto& k : p.keys) q.emplace_back(k.typed);
  return q;
}

// Enters Releasing with a new generation; the state lock is held.
uint64_t enter_release(Engine& e, std::deque<HoldEntry> queue, const char* reason) {
  uint64_t g = chord_generation().fetch_add(1) + 1;
  e.state = Releasing{std::move(queue), reason, g, 0, false};
  return g;
}

Releasing* releasing_with(Engine& e, uint64_t g) {
  auto* r = std::get_if<Releasing>(&e.state);
  return r && r->generation == g ? r : nullptr;
}

// ---- typing back ----

// Types entries in order: a key as a press and a release 2 ms apart; a run
// of characters as one text, with the injecting state raised around it and
// the characters on the echo queue while they are typed.
void release_inject(const std::deque<HoldEntry>& entries) {
  std::u32string run;
  auto flush = [&] {
    if (run.empty()) return;
    {
      auto& q = echo();
      std::lock_guard lk(q.mu);
      for (char32_t c : run) q.chars.push_back(c);
    }
    {
      mac::SyntheticInputScope output;
      (void)mac::type_text_unicode(core::u32_to_utf8(run));  // a failure is ignored
    }
    auto& q = echo();
    std::lock_guard lk(q.mu);
    for (char32_t c : run)
      if (!q.chars.empty() && q.chars.front() == c) q.chars.pop_front();
    run.clear();
  };
  for (const auto& e : entries) {
    if (const auto* c = std::get_if<char32_t>(&e)) {
      run.push_back(*c);
      continue;
    }
    flush();
    const auto& key = std::get<mac::Key>(e);
    (void)mac::inject_post_input(mac::KeyPress{key});
    core::clock().sleep_for(kReleaseKeyHold);
    (void)mac::inject_post_input(mac::KeyRelease{key});
  }
  flush();
}

core::Status start_thread(std::function<void()> fn) {
  if (g_fail_threads.load()) return core::err("thread creation refused (test)");
  return chord_threads().spawn(std::move(fn));
}

// A thread that should have ended the state could not start: the engine
// goes back to Idle and what it held is typed through the hook-worker pool.
void fall_back_to_idle(uint64_t g, const std::string& error) {
  auto& e = engine();
  std::deque<HoldEntry> held;
  {
    std::lock_guard lk(e.mu);
    if (auto* r = releasing_with(e, g)) {
      held = std::move(r->queue);
    } else if (auto* p = std::get_if<Pending>(&e.state); p && p->generation == g) {
      held = typed_queue(*p);
    } else {
      return;
    }
    e.state = std::monostate{};
    chord_generation().fetch_add(1);
  }
  log(app::LogLevel::Warn, "chord thread failed to start: " + error + " — " + std::to_string(held.size()) +
                               " item(s) typed back");
  hook_worker_post([held = std::move(held)] { release_inject(held); });
}

void release_worker(uint64_t g, std::atomic<bool>* popup_visible) {
  auto& e = engine();
  const Instant start = core::clock().now();
  std::string reason;
  {
    std::lock_guard lk(e.mu);
    auto* r = releasing_with(e, g);
    if (!r) return;
    reason = r->reason;
  }
  uint64_t injected = 0;
  for (;;) {
    std::deque<HoldEntry> batch;
    {
      std::lock_guard lk(e.mu);
      auto* r = releasing_with(e, g);
      if (!r) return;
      batch.swap(r->queue);
    }
    if (batch.empty()) {
      core::clock().sleep_for(kReleasePoll);
      uint32_t appended = 0;
      bool boundary = false;
      {
        std::lock_guard lk(e.mu);
        auto* r = releasing_with(e, g);
        if (!r) return;
        if (!r->queue.empty()) continue;
        appended = r->appended;
        boundary = r->boundary;
        e.state = std::monostate{};
      }
      int64_t ms = whole_ms(start, core::clock().now());
      if (appended > 0)
        log(app::LogLevel::Info, "release done: injected=" + std::to_string(injected) + " appended=" +
                                     std::to_string(appended) + " reason=" + reason + " took_ms=" + std::to_string(ms));
      else
        log(app::LogLevel::Debug, "release done: injected=" + std::to_string(injected) + " reason=" + reason +
                                      " took_ms=" + std::to_string(ms));
      if (boundary) {
        expansion_typed(TypedInput::Kind::WordBoundary, popup_visible);
      } else if (auto snap = settings::settings_snapshot(); snap && (*snap)->expandOnType) {
        expansion_typed(TypedInput::Kind::Character, popup_visible);
      }
      return;
    }
    if (core::clock().now() - start > kReleaseBackstop) {
      // The user keeps typing into the queue, or typing is slow: deliver
      // what is held and give the keyboard back.
      {
        std::lock_guard lk(e.mu);
        if (releasing_with(e, g)) e.state = std::monostate{};
      }
      release_inject(batch);
      log(app::LogLevel::Warn, "release backstop tripped after " + std::to_string(whole_ms(start, core::clock().now())) +
                                   "ms — " + std::to_string(batch.size()) + " item(s) force-delivered, ownership dropped");
      return;
    }
    injected += batch.size();
    release_inject(batch);
  }
}

void release_spawn(uint64_t g, std::atomic<bool>* popup_visible) {
  if (auto s = start_thread([g, popup_visible] { release_worker(g, popup_visible); }); !s)
    fall_back_to_idle(g, s.error());
}

// `pressed`: the chord's physical keys; `released`: one of them was let go
// before the chord fired.
void fire(const CompiledChord& c, bool sound, std::vector<mac::Key> pressed, bool released) {
  if (sound) {
    std::string notes;
    for (const auto& k : c.chord->keys) notes += k;
    typing_feedback::musical_notes_play(notes);
  }
  // A gesture chord starts a capture held by its keys; a tap of it starts
  // nothing.
  if (c.chord->action.kind == Kind::ActivateMouseGestures) {
    if (released) {
      log(app::LogLevel::Debug, "gesture chord: a key was released before the fire — tap, no capture");
      return;
    }
    if (const auto& start = chords_parts().gesture_chord_start) start(std::move(pressed));
    return;
  }
  const auto& spawn = chords_parts().action_spawn;
  if (!spawn) return;
  if (auto s = spawn(c.chord->action); !s) log(app::LogLevel::Warn, "chord action did not start: " + s.error());
}

void timer_thread(Candidates candidates, std::atomic<bool>* popup_visible, uint64_t g, milliseconds window,
                  bool sound) {
  core::clock().sleep_for(window);
  auto& e = engine();
  std::unique_lock lk(e.mu);
  auto* p = std::get_if<Pending>(&e.state);
  if (!p || p->generation != g) return;
  const CompiledChord* exact = candidates.exact(pending_set(*p, std::nullopt));
  if (!exact) {
    uint64_t g2 = enter_release(e, typed_queue(*p), "timer");
    lk.unlock();
    prefix_match_feedback_post(popup_visible);
    release_worker(g2, popup_visible);
    return;
  }
  size_t bytes = typed_bytes(*p);
  std::vector<mac::Key> pressed = std::move(p->pressed);
  const bool released = p->released;
  e.state = std::monostate{};
  chord_generation().fetch_add(1);
  lk.unlock();
  key_buffer_drop_last(bytes);
  prefix_match_feedback_post(popup_visible);
  fire(*exact, sound, std::move(pressed), released);
}

// Step 1 and 9 of a key: while releasing, the character joins the queue.
bool queue_if_releasing(Engine& e, char32_t ch) {
  auto* r = std::get_if<Releasing>(&e.state);
  if (!r) return false;
  r->queue.emplace_back(ch);
  r->appended += 1;
  key_buffer_push(utf8_of(ch));
  return true;
}

// Whether a window rule turns chords off for the frontmost application.
bool bypassed_by_window_rule(const settings::Settings& s) {
  if (!s.windowRulesEnabled) return false;
  bool uses_title = false, any = false;
  for (const auto& r : s.windowRules) {
    if (r.chordsEnabled) continue;
    any = true;
    if (settings::window_rule_uses_title(r.matcher.matchType)) uses_title = true;
  }
  if (!any) return false;
  const auto& parts = keyboard_parts();
  FrontWindow front;
  if (parts.frontmost_window)
    if (auto f = parts.frontmost_window()) front = *f;
  std::string title;
  if (uses_title && parts.focused_window_title)
    if (auto t = parts.focused_window_title()) title = *t;
  bool disabled = settings::window_rule_disables_chords(s.windowRules, true, title, front.bundle_id,
                                                        [&] { return front.exe_name; });
  if (!disabled) {
    g_last_bypass_pid.store(0);
    return false;
  }
  if (g_last_bypass_pid.exchange(front.pid) != front.pid)
    log(app::LogLevel::Debug, "engine bypassed by window rule exe=" + front.exe_name + " class=" + front.bundle_id);
  return true;
}

}  // namespace

core::ThreadGroup& chord_threads() {
  static auto* g = new core::ThreadGroup("chords");  // never destroyed: a release may run at exit
  return *g;
}

void chord_threads_fail_for_testing(bool on) { g_fail_threads.store(on); }

ChordVerdict chords_on_key(char32_t ch, std::span<const mac::Key> keys, bool shift, std::atomic<bool>* popup_visible) {
  auto& e = engine();
  {
    std::lock_guard lk(e.mu);
    if (queue_if_releasing(e, ch)) {
      prefix_match_feedback_post(popup_visible);
      return ChordVerdict::Taken;
    }
  }
  // No injecting test here: the system's own input is marked and passes the
  // taps unrouted, so a character offered here is the person's, also while
  // another thread types.
  // A shifted character never starts or continues a chord; a pending one
  // is released with it.
  if (shift) {
    if (chord_hold_offer(popup_visible, {HoldEntry{ch}}, false)) {
      key_buffer_push(utf8_of(ch));
      prefix_match_feedback_post(popup_visible);
      return ChordVerdict::Taken;
    }
    chords_note_key();
    return ChordVerdict::NotEngaged;
  }
  if (editing_mode_active()) return ChordVerdict::NotEngaged;
  auto snap = settings::settings_snapshot();
  if (!snap) return ChordVerdict::NotEngaged;
  const settings::Settings& s = **snap;
  auto stored = settings::chords_published();
  if (!s.chordsEnabled || !stored || stored->items.empty()) return ChordVerdict::NotEngaged;
  if (bypassed_by_window_rule(s)) {
    chords_note_key();
    return ChordVerdict::NotEngaged;
  }
  Candidates candidates;
  candidates.all = compiled_chords(stored);
  for (const auto& c : candidates.all->chords)
    if (is_candidate(c.chord->action, s)) candidates.list.push_back(&c);
  if (candidates.list.empty()) return ChordVerdict::NotEngaged;

  const char32_t lowered = ascii_lower(ch);
  // When the key was pressed, not when it was routed: the window, the prior
  // idle time and the frenzy run are spans between the person's keys.
  const Instant now = keyboard::routed_event_time();
  std::optional<Instant> prev;
  {
    auto& l = last_key();
    std::lock_guard lk(l.mu);
    prev = l.at;
    l.at = now;
  }
  const uint32_t run = frenzy_run_update(now, s.chordsFrenzyRearmMs);

  std::unique_lock lk(e.mu);
  if (queue_if_releasing(e, ch)) {
    lk.unlock();
    prefix_match_feedback_post(popup_visible);
    return ChordVerdict::Taken;
  }
  const milliseconds window = std::clamp(milliseconds(s.chordsWindowMs), kChordWindowMin, kChordWindowMax);

  if (auto* late = std::get_if<Pending>(&e.state); late && now - late->keys.front().pressed_at > window) {
    // This key was pressed after the window had closed; it is only routed
    // before the timer (the router or the timer's thread was held up). The
    // held keys are settled without it, as the timer settles them.
    const CompiledChord* exact = candidates.exact(pending_set(*late, std::nullopt));
    if (!exact) {
      std::deque<HoldEntry> queue = typed_queue(*late);
      queue.emplace_back(ch);
      uint64_t g = enter_release(e, std::move(queue), "timer");
      lk.unlock();
      key_buffer_push(utf8_of(ch));
      release_spawn(g, popup_visible);
      prefix_match_feedback_post(popup_visible);
      return ChordVerdict::Taken;
    }
    size_t bytes = typed_bytes(*late);
    std::vector<mac::Key> pressed = std::move(late->pressed);
    const bool released = late->released;
    e.state = std::monostate{};
    chord_generation().fetch_add(1);
    lk.unlock();
    key_buffer_drop_last(bytes);
    fire(*exact, s.chordsSoundEnabled, std::move(pressed), released);
    lk.lock();
    // This key then goes on as one after the fired chord.
    if (queue_if_releasing(e, ch)) {
      lk.unlock();
      prefix_match_feedback_post(popup_visible);
      return ChordVerdict::Taken;
    }
  }

  if (std::holds_alternative<std::monostate>(e.state)) {
    if (run >= kFrenzyRunLimit && s.chordsFrenzyGuard) {
      lk.unlock();
      log(app::LogLevel::Debug, "frenzy guard: chord start suppressed run=" + std::to_string(run));
      return ChordVerdict::Active;
    }
    if (prev && whole_ms(*prev, now) < static_cast<int64_t>(s.chordsPriorIdleMs)) return ChordVerdict::Active;
    if (!candidates.contains(lowered)) return ChordVerdict::Active;
    uint64_t g = chord_generation().fetch_add(1) + 1;
    Pending p;
    p.keys.push_back(PendingKey{lowered, ch, now});
    add_keys(p.pressed, keys);
    p.generation = g;
    e.state = std::move(p);
    key_buffer_push(utf8_of(ch));
    lk.unlock();
    const bool sound = s.chordsSoundEnabled;
    auto started = start_thread([candidates = std::move(candidates), popup_visible, g, window, sound]() mutable {
      timer_thread(std::move(candidates), popup_visible, g, window, sound);
    });
    if (!started) fall_back_to_idle(g, started.error());
    prefix_match_feedback_post(popup_visible);
    return ChordVerdict::Taken;
  }

  auto& p = std::get<Pending>(e.state);
  KeySet set = pending_set(p, lowered);
  const CompiledChord* exact = nullptr;
  const CompiledChord* wider = nullptr;
  const char* reason = "overflow";
  if (set.size() <= kChordMaxKeys) {
    exact = candidates.exact(set);
    wider = candidates.wider(set);
    reason = "break";
  }
  if (exact && !wider) {
    // Every key of the chord came: it fires now.
    size_t bytes = typed_bytes(p);
    std::vector<mac::Key> pressed = std::move(p.pressed);
    add_keys(pressed, keys);
    const bool released = p.released;
    e.state = std::monostate{};
    chord_generation().fetch_add(1);
    lk.unlock();
    key_buffer_drop_last(bytes);
    fire(*exact, s.chordsSoundEnabled, std::move(pressed), released);
    prefix_match_feedback_post(popup_visible);
    return ChordVerdict::Taken;
  }
  if (wider) {
    // A wider chord may still form: the timer decides.
    p.keys.push_back(PendingKey{lowered, ch, now});
    add_keys(p.pressed, keys);
    key_buffer_push(utf8_of(ch));
    lk.unlock();
    prefix_match_feedback_post(popup_visible);
    return ChordVerdict::Taken;
  }
  // No chord can form: what is held is typed back, then this character.
  std::deque<HoldEntry> queue = typed_queue(p);
  queue.emplace_back(ch);
  uint64_t g = enter_release(e, std::move(queue), reason);
  lk.unlock();
  key_buffer_push(utf8_of(ch));
  release_spawn(g, popup_visible);
  prefix_match_feedback_post(popup_visible);
  return ChordVerdict::Taken;
}

bool chord_hold_offer(std::atomic<bool>* popup_visible, std::vector<HoldEntry> entries, bool boundary) {
  auto& e = engine();
  std::unique_lock lk(e.mu);
  if (entries.empty() || std::holds_alternative<std::monostate>(e.state)) return false;
  if (auto* r = std::get_if<Releasing>(&e.state)) {
    for (auto& en : entries) r->queue.push_back(std::move(en));
    r->appended += static_cast<uint32_t>(entries.size());
    r->boundary = r->boundary || boundary;
    lk.unlock();
    chords_note_key();
    return true;
  }
  auto& p = std::get<Pending>(e.state);
  std::deque<HoldEntry> queue = typed_queue(p);
  for (auto& en : entries) queue.push_back(std::move(en));
  uint64_t g = enter_release(e, std::move(queue), "external-key");
  auto& r = std::get<Releasing>(e.state);
  r.appended = static_cast<uint32_t>(entries.size());
  r.boundary = boundary;
  lk.unlock();
  chords_note_key();
  release_spawn(g, popup_visible);
  return true;
}

void chords_note_key() {
  const Instant now = keyboard::routed_event_time();
  {
    auto& l = last_key();
    std::lock_guard lk(l.mu);
    l.at = now;
  }
  auto snap = settings::settings_snapshot();
  (void)frenzy_run_update(now, snap ? (*snap)->chordsFrenzyRearmMs : kDefaultFrenzyRearmMs);
}

void chord_state_reset() {
  {
    auto& e = engine();
    std::lock_guard lk(e.mu);
    if (std::holds_alternative<Releasing>(e.state)) return;
    e.state = std::monostate{};
    chord_generation().fetch_add(1);
  }
  auto& q = echo();
  std::lock_guard lk(q.mu);
  q.chars.clear();
}

bool chord_pending() {
  auto& e = engine();
  std::lock_guard lk(e.mu);
  return std::holds_alternative<Pending>(e.state);
}

Verdict chord_release_mark(KeyCtx& c) {
  auto& e = engine();
  std::lock_guard lk(e.mu);
  if (auto* p = std::get_if<Pending>(&e.state); p && !p->released)
    if (std::find(p->pressed.begin(), p->pressed.end(), c.key) != p->pressed.end()) p->released = true;
  return Verdict::Continue;
}

bool chord_echo_take(char32_t c) {
  auto& q = echo();
  std::lock_guard lk(q.mu);
  if (q.chars.empty() || q.chars.front() != c) return false;
  q.chars.pop_front();
  return true;
}

std::optional<bool> chord_echo(char32_t c) {
  if (!chord_echo_take(c)) return std::nullopt;
  // It comes round again only when its mark was lost: it is the engine's,
  // not the user's.
  return editing_mode_active();
}

bool chord_hold_append_key(std::atomic<bool>* popup_visible, mac::Key key) {
  return chord_hold_offer(popup_visible, {HoldEntry{key}}, false);
}

bool chord_hold_append(std::atomic<bool>* popup_visible, std::vector<HoldEntry> entries, bool boundary) {
  return chord_hold_offer(popup_visible, std::move(entries), boundary);
}

ChordPhase chord_phase() {
  auto& e = engine();
  std::lock_guard lk(e.mu);
  if (std::holds_alternative<Pending>(e.state)) return ChordPhase::Pending;
  if (std::holds_alternative<Releasing>(e.state)) return ChordPhase::Releasing;
  return ChordPhase::Idle;
}

void chords_engine_reset_for_testing() {
  {
    auto& e = engine();
    std::lock_guard lk(e.mu);
    e.state = std::monostate{};
    chord_generation().fetch_add(1);
  }
  {
    auto& l = last_key();
    std::lock_guard lk(l.mu);
    l.at.reset();
  }
  {
    auto& f = frenzy();
    std::lock_guard lk(f.mu);
    f.run = 0;
    f.last.reset();
  }
  {
    auto& q = echo();
    std::lock_guard lk(q.mu);
    q.chars.clear();
  }
  g_last_bypass_pid.store(0);
  g_fail_threads.store(false);
}

}  // namespace quillon::chords
