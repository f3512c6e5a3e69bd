#include "lib/keyboard_listener_worker.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "expansion/expansion_switch.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "indicators/indicators.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/runtime/modifier_overlay_flag.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"

namespace quillon::lib {

namespace {

struct StartedWaiters {
  std::mutex mu;
  bool started = false;
  std::vector<std::function<void()>> waiting;
};

StartedWaiters& started_waiters() {
  static StartedWaiters* w = new StartedWaiters();
  return *w;
}

void mark_started() {
  std::vector<std::function<void()>> run;
  {
    auto& w = started_waiters();
    std::lock_guard g(w.mu);
    w.started = true;
    run.swap(w.waiting);
  }
  for (auto& fn : run) fn();
}

// Copies one setting into its flag from a fresh snapshot; skipped when the
// snapshot cannot be taken. Writes the line when the setting is on.
template <class Apply>
void copy_flag(Apply apply, const char* line_when_on) {
  auto snap = settings::settings_snapshot();
  if (!snap) return;
  if (apply(**snap)) core::print_out("{}", line_when_on);
}

}  // namespace

void keyboard_listener_when_started(std::function<void()> fn) {
  {
    auto& w = started_waiters();
    std::lock_guard g(w.mu);
    if (!w.started) {
      w.waiting.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

void keyboard_listener_start_worker(shell::App*) {
  core::print_out("[KeyboardHook] Starting global keyboard listener...");
  app::session_log_line(app::LogLevel::Debug, "caret/jab", "64-bit Access Bridge DLL not found — Java caret off");

  copy_flag(
      [](const settings::Settings& s) {
        expansion::expansion_disabled_set(s.expansionDisabled);
        return s.expansionDisabled;
      },
      "[KeyboardHook] Expansion is disabled (from settings)");
  copy_flag(
      [](const settings::Settings& s) {
        settings::hotswap_flag().store(s.didivovuvEnabled);
        return s.didivovuvEnabled;
      },
      "[KeyboardHook] Didivovuv mode is enabled (from settings)");
  copy_flag(
      [](const settings::Settings& s) {
        settings::modifier_overlay_flag().store(s.modifierOverlayEnabled);
        return s.modifierOverlayEnabled;
      },
      "[KeyboardHook] Modifier overlay is enabled (from settings)");
  // The typing sounds' audio output, opened once with the current settings
  // (whatever they are); before this, every sound is dropped.
  if (auto snap = settings::settings_snapshot(); snap)
    typing_feedback::musical_notes_audio_init((*snap)->musicalNotesEnabled, (*snap)->musicalNotesVolume);
  else
    typing_feedback::musical_notes_audio_init(false, settings::Settings{}.musicalNotesVolume);
  copy_flag(
      [](const settings::Settings& s) {
        settings::near_screen_edges_flag().store(s.disableNearScreenEdges);
        return s.disableNearScreenEdges;
      },
      "[KeyboardHook] Disable near screen edges is enabled (from settings)");

  // The indicators follow the copied flags a little later, on the hook's pool
  // (jobs posted before the pool runs wait for it).
  keyboard::hook_worker_post(indicators::indicators_refresh_job);

  // The dispatch context: the hook's shared state and its worker pool.
  if (auto started = keyboard::keyboard_listener_start(); !started)
    app::session_log_line(app::LogLevel::Error, "hook", started.error());
  core::print_out("[KeyboardHook] dispatch context installed; sidecar is sole input source");

  shell::emit("keyboard-hook-status", "active");
  platform::macos::inject_force_inactive();
  mark_started();
}

}  // namespace quillon::lib
