// Key layers: while a layer's trigger key is held (after its activation
// delay) or after its shortcut key was pressed, the keys the layer maps type
// their outputs (a key name taps that key, other text is typed) through the
// layer text feed. The trigger types its own character first; when the layer
// activates without passthrough, one Backspace erases it — only when the
// trigger typed a character at all (F13 or Caps Lock erase nothing).
//
// State: at most one active and one pending layer, and a generation counter
// that is the only link to the delay timers (a timer whose generation is
// stale does nothing). The layers come from the published layer store; this
// engine never writes it.
// The steps run on the dispatch thread inside a routing pass; the timers on
// short threads of their own; outputs and cues on the hook-worker pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/thread_group.h"
#include "keyboard/route_steps.h"

namespace quillon::key_layers {

// The layer steps of key down: with the inverter's Space trigger on, the
// layer Space step (Space held mirrors keys inside the active layer), then
// the general step. And the release step (key up).
keyboard::Verdict key_layers_step(keyboard::KeyCtx& c);
keyboard::Verdict key_layer_release_step(keyboard::KeyCtx& c);
// Key down "key_layer_trigger": the cardinal path while a modal mode is up.
keyboard::Verdict key_layer_trigger_step(keyboard::KeyCtx& c);
// Key up "hold_releases": the cardinal trigger's release (the release goes on).
keyboard::Verdict hold_releases_step(keyboard::KeyCtx& c);
// Key up "modal_key_map_releases": while an overlay or power-user navigation
// owns the keyboard, releases clear their held fields, a layer trigger's
// release ends its layer, and every non-modifier release is swallowed.
keyboard::Verdict modal_key_map_releases_step(keyboard::KeyCtx& c);

// The cardinal path: while highlight, modal editing or power-user navigation
// is up, a cardinal layer's trigger engages it and its mappings to one digit
// hand that digit to the mode. True when the key was consumed.
bool keyboard_layer_trigger_match(keyboard::Key key, bool shift, bool control, bool alt, bool command);
void cardinal_layer_release();
// 0 → Num0, 1 → Num1 ... 8 → Num8; anything else → Num9.
keyboard::Key digit_row_key(int digit);
// The Space release of the layer Space hold: true when it was held (a Space
// is tapped when no key was mirrored during the hold).
bool layer_space_release();
bool key_layer_active();

// Activates the first enabled layer whose shortcut key is `key` (no Control,
// Alt or Command held); its press and release are swallowed.
bool layer_shortcut_activate(keyboard::Key key, bool control, bool alt, bool command);

// The delay timer of a pending layer: sleeps `delay`, then activates the
// layer if the generation is still `generation` and the layer still pending.
struct LayerTimerArgs {
  std::string layer_id;
  std::chrono::milliseconds delay;
  uint32_t generation;
  bool passthrough;
  bool play_sound;
  bool trigger_typed;  // the trigger's press typed a character
};
void layer_activation_timer(LayerTimerArgs a);
// The delay timers' threads (tests wait on them).
core::ThreadGroup& layer_timer_threads();

// What the engine holds now (tests, diagnostics).
struct LayerStateView {
  std::optional<std::string> active_id, pending_id, cardinal_id;
  bool active_used = false;
  bool layer_space_held = false;
};
LayerStateView key_layers_state();
// A layer is active or pending (the keyboard inverter's HalfQwerty feedback
// stands aside then).
bool key_layer_busy();
// Ends the active, pending and cardinal layers and the layer Space hold
// (transient-state reset).
void key_layers_reset();

}  // namespace quillon::key_layers
