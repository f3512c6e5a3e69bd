#include "halfqwerty/accent_hold.h"

#include <mutex>

#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/tap/input_hold.h"

namespace quillon::halfqwerty {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

using platform::macos::Key;

namespace {

struct AccentHoldState {
  std::mutex mu;
  std::optional<Key> key;
  bool shifted = false;
};

AccentHoldState& state() {
  static auto* s = new AccentHoldState();
  return *s;
}

constexpr std::chrono::milliseconds kBackspaceSettle{5};

}  // namespace

std::optional<std::string> accent_for_key(Key key, bool shifted) {
  switch (key.code) {
    case Key::KeyA: return std::string(shifted ? "\u00C1" : "\u00E1");
    case Key::KeyE: return std::string(shifted ? "\u00C9" : "\u00E9");
    case Key::KeyI: return std::string(shifted ? "\u00CD" : "\u00ED");
    case Key::KeyO: return std::string(shifted ? "\u00D3" : "\u00F3");
    case Key::KeyU: return std::string(shifted ? "\u00DA" : "\u00FA");
    default: return std::nullopt;
  }
}

void accent_hold_record(std::optional<Key> key, bool shifted) {
  std::lock_guard lk(state().mu);
  state().key = key;
  state().shifted = shifted;
}

std::atomic<uint64_t>& accent_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

std::atomic<bool>& accent_replaced() {
  static std::atomic<bool> r{false};
  return r;
}

bool accent_hold_arm(uint64_t delay_ms) {
  if (accent_replaced().load()) return false;
  uint64_t g = accent_generation().fetch_add(1) + 1;
  hook_worker_post([delay_ms, g] { accent_hold_job(delay_ms, g); });
  return true;
}

void accent_hold_job(uint64_t delay_ms, uint64_t g) {
  core::clock().sleep_for(std::chrono::milliseconds(delay_ms));
  if (accent_generation().load() != g) return;
  std::optional<std::string> accented;
  {
    std::lock_guard lk(state().mu);
    if (state().key) accented = accent_for_key(*state().key, state().shifted);
  }
  if (!accented) return;
  platform::macos::InputHold hold = platform::macos::InputHold::begin();
  (void)platform::macos::mac_key_tap_delete_n(1);
  core::clock().sleep_for(kBackspaceSettle);
  (void)platform::macos::type_text_marked(*accented);
  accent_replaced().store(true);
  accent_hold_record(std::nullopt, false);
}

}  // namespace quillon::halfqwerty
