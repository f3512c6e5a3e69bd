#include "vault/autologin_shield.h"

#include <algorithm>
#include <mutex>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::vault {

namespace mac = platform::macos;

namespace {

// Monotonic milliseconds, never 0 (0 means "none" in the record).
int64_t mono_ms() {
  auto d = core::clock().now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 1;
}

struct HeldSets {
  std::mutex keys_mu;
  std::vector<mac::Key> keys;
  std::mutex buttons_mu;
  std::vector<mac::Button> buttons;
};
HeldSets& held() {
  static auto* h = new HeldSets;
  return *h;
}

bool sets_empty() {
  auto& h = held();
  {
    std::lock_guard g(h.keys_mu);
    if (!h.keys.empty()) return false;
  }
  std::lock_guard g(h.buttons_mu);
  return h.buttons.empty();
}

void take_off_ignored(uint32_t n) {
  auto& s = autologin_shield();
  uint32_t cur = s.ignored_inputs.load();
  while (!s.ignored_inputs.compare_exchange_weak(cur, cur - std::min(cur, n))) {
  }
}

template <typename T>
bool remove_from(std::mutex& mu, std::vector<T>& set, const T& v) {
  std::lock_guard g(mu);
  auto it = std::find(set.begin(), set.end(), v);
  if (it == set.end()) return false;
  set.erase(it);
  return true;
}

}  // namespace

AutologinShield& autologin_shield() {
  static auto* s = new AutologinShield;
  return *s;
}

void autologin_shield_arm() { autologin_shield().deadline_ms.store(mono_ms() + kShieldWindowMs); }

void autologin_shield_release() {
  auto& s = autologin_shield();
  if (s.deadline_ms.exchange(0) != 0) s.released_at_ms.store(mono_ms());
}

bool autologin_shield_active() {
  int64_t d = autologin_shield().deadline_ms.load();
  return d != 0 && mono_ms() < d;
}

void autologin_shield_run_start() {
  auto& s = autologin_shield();
  s.abort_requested.store(false);
  s.ignored_inputs.store(0);
}

uint32_t autologin_shield_take_ignored() { return autologin_shield().ignored_inputs.exchange(0); }

bool autologin_shield_abort_requested() { return autologin_shield().abort_requested.load(); }

ShieldKeyVerdict autologin_shield_key_press(mac::Key key) {
  auto& s = autologin_shield();
  auto& h = held();
  bool inserted = false;
  {
    std::lock_guard g(h.keys_mu);
    if (std::find(h.keys.begin(), h.keys.end(), key) == h.keys.end()) {
      h.keys.push_back(key);
      inserted = true;
    }
  }
  ShieldKeyVerdict v;
  if (!inserted) return v;  // a repeat of a held key counts nothing
  s.swallow_releases.store(true);
  s.ignored_inputs.fetch_add(1);
  if (key == mac::Key::Escape) {
    app::session_log_line(app::LogLevel::Info, "autologin", "shield: Esc — stopping the login");
    s.abort_requested.store(true);
    take_off_ignored(1);
    autologin_shield_release();
  } else if (key == mac::Key::ShiftLeft || key == mac::Key::ShiftRight) {
    const bool left = key == mac::Key::ShiftLeft;
    const int64_t now = mono_ms();
    (left ? s.left_shift_ms : s.right_shift_ms).store(now);
    const int64_t other = (left ? s.right_shift_ms : s.left_shift_ms).load();
    if (other != 0 && now - other <= kShieldBothShiftMs) {
      app::session_log_line(app::LogLevel::Warn, "autologin",
                            "shield: both Shifts — emergency release, login stopped");
      s.left_shift_ms.store(0);
      s.right_shift_ms.store(0);
      s.abort_requested.store(true);
      take_off_ignored(2);
      autologin_shield_release();
      v.emergency_release = true;
    }
  }
  return v;
}

void autologin_shield_button_press(mac::Button button) {
  auto& h = held();
  {
    std::lock_guard g(h.buttons_mu);
    if (std::find(h.buttons.begin(), h.buttons.end(), button) != h.buttons.end()) return;
    h.buttons.push_back(button);
  }
  autologin_shield().swallow_releases.store(true);
  autologin_shield().ignored_inputs.fetch_add(1);
}

bool autologin_shield_key_release(mac::Key key) {
  auto& s = autologin_shield();
  if (!s.swallow_releases.load()) return false;
  const bool ours = remove_from(held().keys_mu, held().keys, key);
  if (sets_empty()) s.swallow_releases.store(false);
  return ours;
}

bool autologin_shield_button_release(mac::Button button) {
  auto& s = autologin_shield();
  if (!s.swallow_releases.load()) return false;
  const bool ours = remove_from(held().buttons_mu, held().buttons, button);
  if (sets_empty()) s.swallow_releases.store(false);
  return ours;
}

void shield_state_reset() {
  auto& s = autologin_shield();
  if (autologin_shield_active()) s.abort_requested.store(true);
  autologin_shield_release();
  {
    std::lock_guard g(held().keys_mu);
    held().keys.clear();
  }
  {
    std::lock_guard g(held().buttons_mu);
    held().buttons.clear();
  }
  s.swallow_releases.store(false);
  s.left_shift_ms.store(0);
  s.right_shift_ms.store(0);
}

void autologin_shield_watchdog_pass() {
  auto& s = autologin_shield();
  const int64_t now = mono_ms();
  const int64_t deadline = s.deadline_ms.load();
  if (deadline != 0 && now >= deadline) {
    app::session_log_line(app::LogLevel::Warn, "autologin",
                          "shield: deadline expired without its run ending — lowered");
    autologin_shield_release();
  }
  const int64_t released = s.released_at_ms.load();
  if (s.swallow_releases.load() && s.deadline_ms.load() == 0 && released != 0 &&
      now - released >= kShieldLeftoverForgetMs) {
    {
      std::lock_guard g(held().keys_mu);
      held().keys.clear();
    }
    {
      std::lock_guard g(held().buttons_mu);
      held().buttons.clear();
    }
    s.swallow_releases.store(false);
  }
}

std::vector<mac::Key> autologin_shield_held_keys() {
  std::lock_guard g(held().keys_mu);
  return held().keys;
}

size_t autologin_shield_held_button_count() {
  std::lock_guard g(held().buttons_mu);
  return held().buttons.size();
}

}  // namespace quillon::vault
