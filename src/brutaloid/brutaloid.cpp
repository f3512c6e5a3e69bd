#include "brutaloid/brutaloid.h"

#include <mutex>
#include <string>

#include "app/logger.h"
#include "keyboard/command_layers.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/modal_context.h"
#include "keyboard/modal_mode.h"
#include "platform/macos/tap/tap_state.h"
#include "settings/store/settings_store.h"

namespace quillon::brutaloid {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace mac = platform::macos;

namespace {

struct Chord {
  std::atomic<bool> left_invert{false}, right_invert{false};
  std::mutex reconcile_mu;  // one reconcile at a time
};
Chord& chord() {
  static auto* c = new Chord;
  return *c;
}

// The half variant's mode holds: which key holds which mode.
struct ModeHolds {
  std::mutex mu;
  std::optional<Key> key[3];  // by layer: power user, madness, highlight
  std::atomic<bool> any{false};
};
ModeHolds& holds() {
  static auto* h = new ModeHolds;
  return *h;
}

void hold_record(ModalLayer layer, Key key) {
  std::lock_guard g(holds().mu);
  holds().key[static_cast<uint8_t>(layer)] = key;
  holds().any.store(true);
}

// Clears the hold of `layer` when `key` holds it.
bool hold_take(ModalLayer layer, Key key) {
  if (!holds().any.load()) return false;
  std::lock_guard g(holds().mu);
  auto& slot = holds().key[static_cast<uint8_t>(layer)];
  if (!slot || !(*slot == key)) return false;
  slot.reset();
  holds().any.store(holds().key[0] || holds().key[1] || holds().key[2]);
  return true;
}

bool hold_by_key(Key key) {
  if (!holds().any.load()) return false;
  std::lock_guard g(holds().mu);
  for (const auto& k : holds().key)
    if (k && *k == key) return true;
  return false;
}

const char* tf(bool b) { return b ? "true" : "false"; }

std::string name_of(ModalLayer l) { return std::string(modal_layer_name(static_cast<uint8_t>(l))); }

bool mode_active(ModalLayer l) {
  switch (l) {
    case ModalLayer::Madness: return madness_active();
    case ModalLayer::Highlight: return highlight_active();
    default: return power_user_active();
  }
}

bool any_mode_active() { return highlight_active() || madness_active() || power_user_active(); }

// The layer's mode in the registry, null when it is not part of this build.
ModalMode* layer_mode(ModalLayer l) {
  if (l == ModalLayer::None) return nullptr;
  return modal_mode(modal_layer_name(static_cast<uint8_t>(l)));
}

void enter(ModalLayer l) {
  if (ModalMode* m = layer_mode(l)) m->enter({});
}

// Highlight's exit takes the mode that invoked it along.
void exit_mode(ModalLayer l) {
  if (ModalMode* m = layer_mode(l)) m->exit();
}

bool is_modifier(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::ControlLeft: case Key::ControlRight:
    case Key::MetaLeft: case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

std::string side_name(bool left) { return left ? "LeftAlt" : "RightAlt"; }

// The half variant: adopt the active mode, or enter the first enabled one.
Verdict half_press(KeyCtx& c, const settings::Settings& s, bool left) {
  const bool half_left = s.brutaloidHalfKey == "left";
  if (left != half_left) return Verdict::Continue;
  if (hold_by_key(c.key)) return Verdict::Swallow;
  ModalLayer layer = ModalLayer::None;
  bool adopt = true;
  if (highlight_active()) layer = ModalLayer::Highlight;
  else if (madness_active()) layer = ModalLayer::Madness;
  else if (power_user_active()) layer = ModalLayer::PowerUser;
  else {
    adopt = false;
    // The mode entered last, then the configured layers.
    std::vector<uint8_t> order;
    const uint8_t last = modal_layer_state().entered.load();
    if (last <= 2) order.push_back(last);
    for (const std::string* name : {&s.brutaloidLeftLayer, &s.brutaloidRightLayer, &s.brutaloidBothLayer})
      if (*name != "none") order.push_back(command_layer_kind(*name));
    for (uint8_t k : order)
      if (command_layer_enabled(s, k)) {
        layer = static_cast<ModalLayer>(k);
        break;
      }
    if (layer == ModalLayer::None) return Verdict::Continue;
  }
  app::session_log_line(app::LogLevel::Info, "brutaloid",
                        std::string("half ") + (adopt ? "adopt" : "enter") + " layer=" + name_of(layer) +
                            " key=" + mac::key_debug_text(c.key));
  if (c.key == Key::AltGr) c.st.ctrl_held = false;
  hold_record(layer, c.key);
  if (!adopt && (layer == ModalLayer::Madness || layer == ModalLayer::PowerUser) && layer_mode(layer)) {
    // Highlight is entered by its hold record alone.
    modal_serial_post([layer] { enter(layer); });
  }
  return Verdict::Swallow;
}

}  // namespace

LayerDecision brutaloid_layer_decide(const settings::Settings& s, bool left, bool right, bool left_invert,
                                     bool right_invert, bool has_current, ModalLayer current) {
  const LayerDecision keep{has_current, has_current ? current : ModalLayer::None};
  if (!left && !right) return {};
  if (left && right) {
    if (s.brutaloidBothLayer == "none") return keep;
    const uint8_t k = command_layer_kind(s.brutaloidBothLayer);
    return command_layer_enabled(s, k) ? LayerDecision{true, static_cast<ModalLayer>(k)} : keep;
  }
  const std::string* first = left ? &s.brutaloidLeftLayer : &s.brutaloidRightLayer;
  const std::string* second = left ? &s.brutaloidRightLayer : &s.brutaloidLeftLayer;
  if (left ? left_invert : right_invert) std::swap(first, second);
  const uint8_t k1 = command_layer_kind(*first);
  if (command_layer_enabled(s, k1)) return {true, static_cast<ModalLayer>(k1)};
  const uint8_t k2 = command_layer_kind(*second);
  if (command_layer_enabled(s, k2)) return {true, static_cast<ModalLayer>(k2)};
  return {};
}

void brutaloid_reconcile_post() {
  const uint64_t g = modal_layer_state().generation.fetch_add(1) + 1;
  hook_worker_post([g] { brutaloid_layer_reconcile(g); });
}

void brutaloid_layer_reconcile(uint64_t g) {
  auto& c = chord();
  std::lock_guard lk(c.reconcile_mu);
  auto& m = modal_layer_state();
  const bool left = m.latch_left.load(), right = m.latch_right.load();
  const bool li = c.left_invert.load(), ri = c.right_invert.load();
  if (m.generation.load() != g) return;  // a newer reconcile or a clear came
  const auto current = static_cast<ModalLayer>(m.current.load());
  const bool has_current = current != ModalLayer::None;
  if ((left || right) && !has_current) {
    ModalLayer adopt = ModalLayer::None;
    if (highlight_active()) adopt = ModalLayer::Highlight;
    else if (madness_active()) adopt = ModalLayer::Madness;
    else if (power_user_active()) adopt = ModalLayer::PowerUser;
    if (adopt != ModalLayer::None) {
      m.current.store(static_cast<uint8_t>(adopt));
      app::session_log_line(app::LogLevel::Info, "brutaloid",
                            "adopt layer=" + name_of(adopt) + " bits L=" + tf(left) + " R=" + tf(right));
      return;
    }
  }
  LayerDecision d;
  auto snap = settings::settings_snapshot();
  if (!snap.ok())
    app::session_log_line(app::LogLevel::Error, "brutaloid", "settings unreadable during reconcile — tearing down");
  else
    d = brutaloid_layer_decide(*snap.value(), left, right, li, ri, has_current, current);
  if (d.decided && d.layer == current) return;
  if (!d.decided && !has_current) return;
  app::session_log_line(app::LogLevel::Info, "brutaloid",
                        "reconcile " + name_of(current) + " -> " + name_of(d.decided ? d.layer : ModalLayer::None) +
                            " bits L=" + tf(left) + " R=" + tf(right) + " gen=" + std::to_string(g));
  m.reconciling.store(true);
  if (!d.decided) {
    m.current.store(static_cast<uint8_t>(ModalLayer::None));
    modal_layer_exit(current);
  } else {
    m.current.store(static_cast<uint8_t>(d.layer));
    if (has_current) modal_layer_exit(current);
    enter(d.layer);
  }
  m.reconciling.store(false);
}

void modal_layer_exit(ModalLayer layer) {
  switch (layer) {
    case ModalLayer::Madness:
      modal_modes_exit_all();
      break;
    case ModalLayer::Highlight:
      if (highlight_active()) exit_mode(ModalLayer::Highlight);
      if (madness_active()) exit_mode(ModalLayer::Madness);
      power_user_teardown();
      break;
    case ModalLayer::PowerUser:
      power_user_teardown();
      if (highlight_active()) exit_mode(ModalLayer::Highlight);
      if (madness_active()) exit_mode(ModalLayer::Madness);
      break;
    case ModalLayer::None:
      break;
  }
}

void modal_modes_exit_all() {
  if (highlight_active()) exit_mode(ModalLayer::Highlight);
  if (power_user_active()) exit_mode(ModalLayer::PowerUser);
  if (madness_active()) exit_mode(ModalLayer::Madness);
}

void power_user_teardown() {
  if (!power_user_active()) return;
  if (ModalMode* m = layer_mode(ModalLayer::PowerUser)) m->close();
}

void brutaloid_external_reset() {
  auto& m = modal_layer_state();
  const bool left = m.latch_left.exchange(false);
  const bool right = m.latch_right.exchange(false);
  chord().left_invert.store(false);
  chord().right_invert.store(false);
  const uint8_t recorded = m.current.load();
  if (!left && !right && recorded == static_cast<uint8_t>(ModalLayer::None)) return;
  app::session_log_line(app::LogLevel::Warn, "brutaloid",
                        "external reset — clearing chord (recorded=" + std::string(modal_layer_name(recorded)) +
                            ") and tearing down");
  if (mac::hook_app_handle().get()) {
    brutaloid_reconcile_post();
  } else {
    m.generation.fetch_add(1);
    m.current.store(static_cast<uint8_t>(ModalLayer::None));
  }
}

void brutaloid_emergency_release() {
  mode_holds_clear();
  brutaloid_external_reset();
}

bool mode_hold_recorded() { return holds().any.load(); }

void mode_holds_clear() {
  std::lock_guard g(holds().mu);
  for (auto& k : holds().key) k.reset();
  holds().any.store(false);
}

Verdict brutaloid_alt_step(KeyCtx& c) {
  if (c.key != Key::Alt && c.key != Key::AltGr) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !snap.value()->brutaloidEnabled) return Verdict::Continue;
  const settings::Settings& s = *snap.value();
  const bool left = c.key == Key::Alt;
  if (s.brutaloidVariant != "full") return half_press(c, s, left);
  auto& m = modal_layer_state();
  auto& side = left ? m.latch_left : m.latch_right;
  if (side.load()) {
    const auto recorded = static_cast<ModalLayer>(m.current.load());
    if (recorded != ModalLayer::None && !mode_active(recorded) && !any_mode_active()) {
      app::session_log_line(app::LogLevel::Warn, "brutaloid",
                            "recorded layer " + name_of(recorded) + " dead without notify — consuming session");
      m.current.store(static_cast<uint8_t>(ModalLayer::None));
    }
    return Verdict::Swallow;
  }
  const bool invert = s.brutaloidInvertEnabled && s.keyboardInverterEnabled &&
                      (halfqwerty::inverter_active().load() || halfqwerty::inverter_space_state().hq_active.load());
  if (m.current.load() == static_cast<uint8_t>(ModalLayer::None) && !any_mode_active()) {
    const bool l = left || m.latch_left.load(), r = !left || m.latch_right.load();
    const bool li = left ? invert : chord().left_invert.load();
    const bool ri = left ? chord().right_invert.load() : invert;
    if (!brutaloid_layer_decide(s, l, r, li, ri, false, ModalLayer::None).decided) return Verdict::Continue;
  }
  side.store(true);
  (left ? chord().left_invert : chord().right_invert).store(invert);
  app::session_log_line(app::LogLevel::Debug, "brutaloid",
                        "chord press " + side_name(left) + " invert=" + tf(invert) + " — reconcile queued");
  brutaloid_reconcile_post();
  return Verdict::Swallow;
}

Verdict brutaloid_control_step(KeyCtx& c) {
  if (c.key != Key::ControlLeft) return Verdict::Continue;
  if (!modal_layer_state().latch_right.load() && !hold_by_key(Key::AltGr)) return Verdict::Continue;
  c.st.ctrl_held = false;
  return Verdict::Swallow;
}

Verdict brutaloid_no_leak_guard_step(KeyCtx& c) {
  if (is_modifier(c.key)) return Verdict::Continue;
  const auto& m = modal_layer_state();
  if (!m.latch_left.load() && !m.latch_right.load() && !mode_hold_recorded()) return Verdict::Continue;
  if (any_mode_active()) return Verdict::Continue;
  app::session_log_line(app::LogLevel::Debug, "brutaloid",
                        "no-leak guard swallowed " + mac::key_debug_text(c.key) + " (entry gap)");
  return Verdict::Swallow;
}

Verdict brutaloid_alt_release_step(KeyCtx& c) {
  if (c.key != Key::Alt && c.key != Key::AltGr) return Verdict::Continue;
  const bool left = c.key == Key::Alt;
  auto& m = modal_layer_state();
  if (!(left ? m.latch_left : m.latch_right).exchange(false)) return Verdict::Continue;
  (left ? chord().left_invert : chord().right_invert).store(false);
  app::session_log_line(app::LogLevel::Debug, "brutaloid", "chord release " + side_name(left) + " — reconcile queued");
  brutaloid_reconcile_post();
  return Verdict::Swallow;
}

Verdict brutaloid_hold_releases(KeyCtx& c) {
  for (ModalLayer l : {ModalLayer::PowerUser, ModalLayer::Highlight}) {
    if (!hold_take(l, c.key)) continue;
    modal_serial_post([l] { modal_layer_exit(l); });
    return Verdict::Swallow;
  }
  return Verdict::Continue;
}

Verdict modal_editing_hold_release_step(KeyCtx& c) {
  bool ours = hold_take(ModalLayer::Madness, c.key);
  if (!ours) {
    ModalMode* madness = layer_mode(ModalLayer::Madness);
    ours = madness && madness->hold_released(c.key);
  }
  if (!ours) return Verdict::Continue;
  modal_serial_post(modal_modes_exit_all);
  return Verdict::Swallow;
}

void brutaloid_reset_for_testing() {
  auto& m = modal_layer_state();
  m.latch_left.store(false);
  m.latch_right.store(false);
  m.current.store(static_cast<uint8_t>(ModalLayer::None));
  m.reconciling.store(false);
  chord().left_invert.store(false);
  chord().right_invert.store(false);
  mode_holds_clear();
}

}  // namespace quillon::brutaloid
