#include "key_layers/key_layers.h"

#include <atomic>
#include <mutex>

#include "app/logger.h"
#include "brutaloid/brutaloid.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "halfqwerty/key_substitutions.h"
#include "halfqwerty/mirror_keys.h"
#include "keyboard/modal_context.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/synthetic_key_jobs.h"
#include "keyboard/key_tap_jobs.h"
#include "key_layers/layer_text_feed.h"
#include "keyboard/trigger_key.h"
#include "keyboard/typing_feedback.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/store/settings_store.h"

namespace quillon::key_layers {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

using settings::KeyboardLayer;

struct ActiveLayer {
  std::string layer_id;
  Key trigger;
  bool passthrough = false;
  bool play_sound = true;
  bool used = false;
  bool swallow_release = false;
  bool trigger_typed = false;
};

struct PendingLayer {
  std::string layer_id;
  Key trigger;
  uint32_t generation = 0;
};

// One lock for both records; held only to read or replace them.
struct LayerState {
  std::mutex mu;
  std::optional<ActiveLayer> active;
  std::optional<PendingLayer> pending;
};

LayerState& layer_state() {
  static auto* s = new LayerState;
  return *s;
}

std::atomic<uint32_t>& layer_generation() {
  static std::atomic<uint32_t> g{0};
  return g;
}

uint32_t next_generation() { return layer_generation().fetch_add(1) + 1; }

// The cardinal layer engaged while a modal mode is up (its own lock).
struct CardinalState {
  std::mutex mu;
  std::optional<Key> trigger;
  std::optional<std::string> layer_id;
  std::atomic<bool> engaged{false};
};

CardinalState& cardinal_state() {
  static auto* s = new CardinalState;
  return *s;
}

// Space held as the mirror key while a layer is active.
std::atomic<bool> g_layer_space_held{false};
std::atomic<bool> g_layer_space_used{false};

std::shared_ptr<const settings::KeyboardLayersData> layers_now() {
  auto p = settings::keyboard_layers_published();
  if (p) return p;
  static const auto empty = std::make_shared<const settings::KeyboardLayersData>();
  return empty;
}

const KeyboardLayer* layer_by_id(const settings::KeyboardLayersData& d, const std::string& id) {
  for (const auto& l : d.items)
    if (l.id == id) return &l;
  return nullptr;
}

// The output a layer maps for a key, Shift looking in the supercharged map first.
std::optional<std::string> layer_output_for(const KeyboardLayer& l, Key key, bool shift) {
  auto label = key_label_or_space(key);
  if (!label) return std::nullopt;
  if (shift) {
    if (auto it = l.superchargedMappings.find(*label); it != l.superchargedMappings.end()) return it->second;
  }
  if (auto it = l.mappings.find(*label); it != l.mappings.end()) return it->second;
  return std::nullopt;
}

// The layers with their trigger and shortcut keys parsed once per published
// list (and again after a keyboard layout change), so a key press compares
// keys only.
struct ParsedLayers {
  std::shared_ptr<const settings::KeyboardLayersData> data;
  uint64_t layout_generation = 0;
  std::vector<std::optional<Key>> trigger, shortcut;
};

std::shared_ptr<const ParsedLayers> parsed_layers() {
  static std::mutex mu;
  static std::shared_ptr<const ParsedLayers> cached;
  auto data = layers_now();
  const uint64_t gen = char_key_cache_generation();
  {
    std::lock_guard g(mu);
    if (cached && cached->data == data && cached->layout_generation == gen) return cached;
  }
  auto built = std::make_shared<ParsedLayers>();
  built->data = data;
  built->layout_generation = gen;
  for (const auto& l : data->items) {
    built->trigger.push_back(trigger_key_parse(l.triggerKey));
    // An empty shortcut counts as absent.
    built->shortcut.push_back(l.shortcutTriggerKey.empty() ? std::nullopt : key_name_parse(l.shortcutTriggerKey));
  }
  std::lock_guard g(mu);
  cached = built;
  return built;
}

bool same_key(const std::optional<Key>& parsed, Key key) { return parsed && *parsed == key; }

bool layer_maps_space(const KeyboardLayer& l) {
  return labels_have_space(l.mappings) || labels_have_space(l.superchargedMappings);
}

bool is_shortcut_of_enabled_layer(const ParsedLayers& p, Key key) {
  for (size_t i = 0; i < p.data->items.size(); ++i)
    if (p.data->items[i].enabled && same_key(p.shortcut[i], key)) return true;
  return false;
}

// True when the press typed a printable character (the trigger then has one to erase).
bool press_typed_char(const platform::macos::HookEvent& e) {
  auto ch = event_text_char(e.name);
  return ch && !is_control_char(*ch);
}

void play_cue_job() {
  hook_worker_post([] { typing_feedback::success_chord_play(); });
}

}  // namespace

core::ThreadGroup& layer_timer_threads() {
  static auto* g = new core::ThreadGroup("layer-timer");  // never destroyed: a timer may run at exit
  return *g;
}

bool layer_shortcut_activate(Key key, bool control, bool alt, bool command) {
  if (control || alt || command) return false;
  auto parsed = parsed_layers();
  for (size_t i = 0; i < parsed->data->items.size(); ++i) {
    const auto& l = parsed->data->items[i];
    if (!l.enabled || !same_key(parsed->shortcut[i], key)) continue;
    next_generation();
    {
      auto& s = layer_state();
      std::lock_guard g(s.mu);
      s.pending.reset();
      s.active = ActiveLayer{l.id, key, false, l.playSound, true, true, false};
    }
    if (l.playSound) play_cue_job();
    return true;
  }
  return false;
}

void layer_activation_timer(LayerTimerArgs a) {
  core::clock().sleep_for(a.delay);
  if (layer_generation().load() != a.generation) return;
  {
    auto& s = layer_state();
    std::lock_guard g(s.mu);
    if (!s.pending || s.pending->generation != a.generation) return;
    Key trigger = s.pending->trigger;
    s.pending.reset();
    s.active = ActiveLayer{a.layer_id, trigger, a.passthrough, a.play_sound, !a.passthrough, false, a.trigger_typed};
  }
  if (a.passthrough) return;  // the first mapped key erases the trigger's character
  if (!a.trigger_typed && !a.play_sound) return;
  hook_worker_post([erase = a.trigger_typed, cue = a.play_sound] {
    // The trigger's character is erased only when it typed one.
    if (erase) key_tap_job(Key::Backspace);
    if (cue) typing_feedback::success_chord_play();
  });
}

namespace {

Verdict general_layer_step(KeyCtx& c) {
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !(*snap)->keyboardLayersEnabled) return Verdict::Continue;
  const Key k = c.key;
  auto parsed = parsed_layers();
  const auto& layers = parsed->data;
  auto& s = layer_state();

  std::optional<ActiveLayer> active;
  std::optional<PendingLayer> pending;
  {
    std::lock_guard g(s.mu);
    active = s.active;
    pending = s.pending;
  }

  if (active) {
    if (k == active->trigger) return Verdict::Swallow;  // the trigger's auto-repeat
    const KeyboardLayer* l = layer_by_id(*layers, active->layer_id);
    std::optional<std::string> out = l ? layer_output_for(*l, k, c.st.shift_held) : std::nullopt;
    if (!out) return is_shortcut_of_enabled_layer(*parsed, k) ? Verdict::Swallow : Verdict::Continue;
    bool first_use = false;
    bool trigger_typed = false;
    {
      std::lock_guard g(s.mu);
      if (s.active && s.active->layer_id == active->layer_id && !s.active->used) {
        s.active->used = true;
        first_use = true;
        trigger_typed = s.active->trigger_typed;
      }
    }
    LayerOutputRequest r;
    r.popup_visible = &c.flags.popup_visible;
    r.output = *out;
    r.catch_up = first_use && trigger_typed;
    r.play_cue = first_use && active->play_sound;
    layer_output_post(std::move(r));
    return Verdict::Swallow;
  }

  if (pending) {
    if (k == pending->trigger) return Verdict::Swallow;  // auto-repeat during the delay
    next_generation();
    {
      std::lock_guard g(s.mu);
      s.pending.reset();
    }
    return layer_shortcut_activate(k, c.st.ctrl_held, c.st.alt_held, c.st.cmd_held) ? Verdict::Swallow
                                                                                       : Verdict::Continue;
  }

  if (c.st.ctrl_held || c.st.alt_held || c.st.cmd_held) return Verdict::Continue;
  if (layer_shortcut_activate(k, false, false, false)) return Verdict::Swallow;
  for (size_t i = 0; i < layers->items.size(); ++i) {
    const auto& l = layers->items[i];
    if (!l.enabled || !same_key(parsed->trigger[i], k)) continue;
    const bool typed = press_typed_char(c.event);
    if (l.activationDelayMs == 0 && l.passthroughIfUnused) {
      next_generation();
      std::lock_guard g(s.mu);
      s.active = ActiveLayer{l.id, k, true, l.playSound, false, false, typed};
      return Verdict::Continue;
    }
    uint32_t gen = next_generation();
    {
      std::lock_guard g(s.mu);
      s.pending = PendingLayer{l.id, k, gen};
    }
    LayerTimerArgs a{l.id, std::chrono::milliseconds(l.activationDelayMs), gen, l.passthroughIfUnused, l.playSound,
                     typed};
    auto st = layer_timer_threads().spawn([a] { layer_activation_timer(a); });
    if (!st) {
      // No timer, no pending layer: the key goes on as if no layer existed.
      app::session_log_line(app::LogLevel::Error, "layers", "layer timer did not start: " + st.error());
      std::lock_guard g(s.mu);
      if (s.pending && s.pending->generation == gen) s.pending.reset();
    }
    return Verdict::Continue;  // the trigger types its character now
  }
  return Verdict::Continue;
}

// The layer Space step: Continue with c.key possibly replaced by its mirror.
Verdict layer_space_step(KeyCtx& c) {
  const Key k = c.key;
  std::optional<std::string> active_id;
  {
    auto& s = layer_state();
    std::lock_guard g(s.mu);
    if (s.active) active_id = s.active->layer_id;
  }
  if (!active_id) {
    if (g_layer_space_held.exchange(false)) g_layer_space_used.store(false);
    return Verdict::Continue;
  }
  if (k == Key::Space || g_layer_space_held.load()) {
    auto layers = layers_now();
    const KeyboardLayer* l = layer_by_id(*layers, *active_id);
    if (l && layer_maps_space(*l)) {
      // The layer maps Space itself: Space is never the mirror key here.
      g_layer_space_held.store(false);
      g_layer_space_used.store(false);
      return Verdict::Continue;
    }
  }
  if (k == Key::Space) {
    if (!g_layer_space_held.exchange(true)) g_layer_space_used.store(false);
    c.st.space_held = true;
    return Verdict::Swallow;
  }
  if (!g_layer_space_held.load() || halfqwerty::is_modifier_key(k)) return Verdict::Continue;
  g_layer_space_used.store(true);
  if (c.st.ctrl_held || c.st.alt_held || c.st.cmd_held) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const auto& st = **snap;
  Key m = halfqwerty::inverter_mirror_key(k, halfqwerty::keyboard_layout_alias(st.keyboardInverterLayout), st.keyboardInverterCustomMap);
  if (m == k) return Verdict::Continue;
  const bool to_semicolon = m == Key::SemiColon;
  if (to_semicolon) {
    hook_worker_post([] { typing_feedback::inverter_keypress_pluck(U'n'); });
  } else if (auto ch = us_key_char(m)) {
    hook_worker_post([c32 = static_cast<char32_t>(*ch)] { typing_feedback::inverter_keypress_pluck(c32); });
  }
  {
    auto layers = layers_now();
    const KeyboardLayer* l = layer_by_id(*layers, *active_id);
    if (l && key_layer_active() && layer_output_for(*l, m, c.st.shift_held)) {
      c.key = m;  // the general step produces the mirror key's mapping
      return Verdict::Continue;
    }
  }
  if (to_semicolon) type_text_post(c.st.shift_held ? "Ñ" : "ñ");
  else hook_worker_post([m] { key_tap_job(m); });
  return Verdict::Swallow;
}

}  // namespace

Verdict key_layers_step(KeyCtx& c) {
  if (halfqwerty::inverter_copies().space_on.load()) {
    if (layer_space_step(c) == Verdict::Swallow) return Verdict::Swallow;
  }
  return general_layer_step(c);
}

bool key_layer_busy() {
  auto v = key_layers_state();
  return v.active_id || v.pending_id;
}

bool key_layer_active() {
  auto& s = layer_state();
  std::lock_guard g(s.mu);
  return s.active.has_value();
}

bool layer_space_release() {
  if (!g_layer_space_held.exchange(false)) return false;
  if (!g_layer_space_used.exchange(false)) space_tap_post();
  return true;
}

Key digit_row_key(int digit) {
  static constexpr Key::Code kRow[] = {Key::Num0, Key::Num1, Key::Num2, Key::Num3, Key::Num4,
                                       Key::Num5, Key::Num6, Key::Num7, Key::Num8};
  if (digit >= 0 && digit <= 8) return kRow[digit];
  return Key::Num9;
}

bool keyboard_layer_trigger_match(Key k, bool shift, bool control, bool alt, bool command) {
  const bool highlight = highlight_active(), madness = madness_active(), power_user = power_user_active();
  if (!(highlight || madness || power_user) || halfqwerty::is_modifier_key(k)) return false;
  auto& cs = cardinal_state();
  std::optional<Key> trigger;
  std::optional<std::string> layer_id;
  {
    std::lock_guard g(cs.mu);
    trigger = cs.trigger;
    layer_id = cs.layer_id;
  }
  if (!trigger) {
    auto snap = settings::settings_snapshot();
    if (!snap.ok() || !(*snap)->keyboardLayersEnabled) return false;
    auto parsed = parsed_layers();
    for (size_t i = 0; i < parsed->data->items.size(); ++i) {
      const auto& l = parsed->data->items[i];
      if (!l.enabled || !l.cardinal) continue;
      if (!same_key(parsed->trigger[i], k) && !same_key(parsed->shortcut[i], k)) continue;
      {
        std::lock_guard g(cs.mu);
        cs.trigger = k;
        cs.layer_id = l.id;
      }
      cs.engaged.store(true);
      return true;
    }
    return false;
  }
  if (*trigger == k) return true;  // the trigger's auto-repeat
  if (control || alt || command) return false;
  auto layers = layers_now();
  const KeyboardLayer* l = layer_id ? layer_by_id(*layers, *layer_id) : nullptr;
  if (!l) return false;
  auto out = layer_output_for(*l, k, shift);
  if (!out || out->size() != 1 || (*out)[0] < '0' || (*out)[0] > '9') return false;
  const int d = (*out)[0] - '0';
  hook_worker_post([c32 = static_cast<char32_t>((*out)[0])] { typing_feedback::inverter_keypress_pluck(c32); });
  const std::string digit = *out;
  if (highlight || madness) {
    hook_worker_post([d, digit] { (void)editing_mode_key(digit_row_key(d), digit, false); });
    return true;
  }
  // Power-user navigation: a 0 is taken without effect; the other digits
  // raise numbered windows, which power-user navigation brings.
  if (d == 0) return true;
  return false;
}

void cardinal_layer_release() {
  auto& cs = cardinal_state();
  cs.engaged.store(false);
  std::lock_guard g(cs.mu);
  cs.trigger.reset();
  cs.layer_id.reset();
}

Verdict key_layer_trigger_step(KeyCtx& c) {
  return keyboard_layer_trigger_match(c.key, c.st.shift_held, c.st.ctrl_held, c.st.alt_held, c.st.cmd_held)
             ? Verdict::Swallow
             : Verdict::Continue;
}

Verdict hold_releases_step(KeyCtx& c) {
  auto& cs = cardinal_state();
  if (cs.engaged.load()) {
    bool ours = false;
    {
      std::lock_guard g(cs.mu);
      ours = cs.trigger && *cs.trigger == c.key;
    }
    if (ours) cardinal_layer_release();
  }
  // The power-user and highlight mode holds.
  return brutaloid::brutaloid_hold_releases(c);
}

Verdict modal_key_map_releases_step(KeyCtx& c) {
  if (!keyboard_overlays_active() && !power_user_active()) return Verdict::Continue;
  switch (c.key.code) {
    case Key::Alt: case Key::AltGr: c.st.alt_held = false; break;
    case Key::ControlLeft: case Key::ControlRight: c.st.ctrl_held = false; break;
    case Key::MetaLeft: case Key::MetaRight: c.st.cmd_held = false; break;
    case Key::ShiftLeft: case Key::ShiftRight: c.st.shift_held = false; break;
    case Key::Space: c.st.space_held = false; break;
    default: break;
  }
  (void)key_layer_release_step(c);
  return halfqwerty::is_modifier_key(c.key) ? Verdict::Continue : Verdict::Swallow;
}

Verdict key_layer_release_step(KeyCtx& c) {
  auto& s = layer_state();
  bool swallow = false;
  bool ended = false;
  {
    std::lock_guard g(s.mu);
    if (s.active && s.active->trigger == c.key) {
      swallow = s.active->swallow_release;
      s.active.reset();
      ended = true;
    } else if (s.pending && s.pending->trigger == c.key) {
      s.pending.reset();
      ended = true;
    }
  }
  if (ended) next_generation();
  return swallow ? Verdict::Swallow : Verdict::Continue;
}

LayerStateView key_layers_state() {
  auto& s = layer_state();
  std::lock_guard g(s.mu);
  LayerStateView v;
  if (s.active) {
    v.active_id = s.active->layer_id;
    v.active_used = s.active->used;
  }
  if (s.pending) v.pending_id = s.pending->layer_id;
  v.layer_space_held = g_layer_space_held.load();
  auto& cs = cardinal_state();
  std::lock_guard cg(cs.mu);
  v.cardinal_id = cs.layer_id;
  return v;
}

void key_layers_reset() {
  auto& s = layer_state();
  {
    std::lock_guard g(s.mu);
    s.active.reset();
    s.pending.reset();
  }
  next_generation();
  cardinal_layer_release();
  g_layer_space_held.store(false);
  g_layer_space_used.store(false);
}

}  // namespace quillon::key_layers
