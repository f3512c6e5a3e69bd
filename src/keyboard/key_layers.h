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

namespace quillon::keyboard {

// The general layer step (key down) and the release step (key up).
Verdict key_layers_step(KeyCtx& c);
Verdict key_layer_release_step(KeyCtx& c);

// Activates the first enabled layer whose shortcut key is `key` (no Control,
// Alt or Command held); its press and release are swallowed.
bool layer_shortcut_activate(Key key, bool control, bool alt, bool command);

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
  std::optional<std::string> active_id, pending_id;
  bool active_used = false;
};
LayerStateView key_layers_state();
// Ends the active and pending layers (transient-state reset).
void key_layers_reset();

}  // namespace quillon::keyboard
