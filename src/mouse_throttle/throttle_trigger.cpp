#include "mouse_throttle/throttle_trigger.h"

#include "modifier_overlay/modifier_overlay.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "mouse_throttle/mouse_throttle.h"
#include "platform/macos/inject/inject_post_input.h"
#include "settings/store/settings_store.h"

namespace quillon::mouse_throttle {

namespace mac = platform::macos;
using keyboard::Verdict;

namespace {

constexpr uint8_t kLeft = 1, kRight = 2;

struct TriggerSettings {
  bool enabled = false;
  std::optional<mac::Key> key;
  uint32_t reduction = 0;
};

TriggerSettings trigger_settings() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return {};
  const auto& s = **snap;
  return {s.mouseThrottleEnabled, keyboard::key_name_parse(s.mouseThrottleTriggerKey), s.mouseThrottleReduction};
}

}  // namespace

ThrottleTrigger& throttle_trigger() {
  static auto* t = new ThrottleTrigger;
  return *t;
}

Verdict mouse_throttle_trigger_down(keyboard::KeyCtx& c) {
  auto s = trigger_settings();
  if (!s.enabled || s.key != c.key) return Verdict::Continue;
  if (throttle_trigger().key_active.exchange(true)) return Verdict::Swallow;
  keyboard::hook_worker_post([r = s.reduction] { mouse_throttle_activate_job(r); });
  modifier_overlay::modifier_overlay_refresh_from(c.st);
  return Verdict::Swallow;
}

Verdict mouse_throttle_trigger_up(keyboard::KeyCtx& c) {
  auto s = trigger_settings();
  if (!s.enabled || s.key != c.key) return Verdict::Continue;
  throttle_trigger().key_active.store(false);
  if (throttle_trigger().dual_latch.load() == 0) keyboard::hook_worker_post(mouse_throttle_deactivate_job);
  modifier_overlay::modifier_overlay_refresh_from(c.st);
  return Verdict::Swallow;
}

bool mouse_throttle_dual_press(mac::Button button) {
  if (button != mac::Button::Left && button != mac::Button::Right) return false;
  auto s = trigger_settings();
  if (!s.enabled || throttle_trigger().dual_latch.load() != 0) return false;
  throttle_trigger().dual_latch.store(button == mac::Button::Left ? kLeft : kRight);
  keyboard::hook_worker_post([r = s.reduction] { mouse_throttle_dual_activate_job(r); });
  return true;
}

Verdict throttle_dual_latch_release(keyboard::ButtonCtx& c) {
  const uint8_t side = throttle_trigger().dual_latch.load();
  if (side == 0 || (c.button != mac::Button::Left && c.button != mac::Button::Right)) return Verdict::Continue;
  if (!c.st.left_held && !c.st.right_held) {
    throttle_trigger().dual_latch.store(0);
    if (!throttle_trigger().key_active.load()) keyboard::hook_worker_post(mouse_throttle_dual_deactivate_job);
  }
  const uint8_t released = c.button == mac::Button::Left ? kLeft : kRight;
  if (released == side) return Verdict::Swallow;
  // The right press went to the application before the left one completed
  // the dual click: its release is swallowed, and the application gets a
  // synthetic release and an Escape for the menu it may have opened.
  if (side == kLeft && released == kRight) {
    keyboard::hook_worker_post(mac::right_release_escape);
    return Verdict::Swallow;
  }
  return Verdict::Continue;
}

void mouse_throttle_trigger_reset() {
  throttle_trigger().key_active.store(false);
  throttle_trigger().dual_latch.store(0);
  mouse_throttle_force_restore();
}

}  // namespace quillon::mouse_throttle
