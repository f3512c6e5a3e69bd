#include "mouse_gestures/gesture_action.h"

#include <mutex>

#include "chords/chord_action_execute.h"

namespace quillon::mouse_gestures {

namespace {

struct Activation {
  std::mutex mu;
  std::optional<core::SteadyTime> at;
};

Activation& activation() {
  static auto* a = new Activation();
  return *a;
}

}  // namespace

core::Status gesture_action_spawn(settings::ChordAction action) {
  using Kind = settings::ChordAction::Kind;
  if (action.kind == Kind::ActivateMadness || action.kind == Kind::ActivatePowerUserNav) {
    auto& a = activation();
    std::lock_guard lk(a.mu);
    a.at = core::clock().now();
  }
  return gesture_action_threads().spawn(
      [action = std::move(action)]() mutable { chords::chord_action_execute(std::move(action)); });
}

std::optional<core::SteadyTime> last_mode_activation() {
  auto& a = activation();
  std::lock_guard lk(a.mu);
  return a.at;
}

core::ThreadGroup& gesture_action_threads() {
  static auto* g = new core::ThreadGroup("gesture-action");  // never destroyed: an action may run at exit
  return *g;
}

}  // namespace quillon::mouse_gestures
