#include "scroll_keys/scroll_keys.h"

#include <atomic>
#include <mutex>

#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "keyboard/modal_mode.h"
#include "keyboard/smooth_scroll.h"
#include "settings/store/settings_store.h"

namespace quillon::scroll_keys {

namespace {

using keyboard::hook_worker_post;
using keyboard::KeyChord;
using keyboard::KeyCtx;
using keyboard::Verdict;
using platform::macos::Key;

struct ScrollKeys {
  std::atomic<bool> armed{false};
  std::mutex mu;  // amount and smooth
  int32_t amount = 1;
  bool smooth = true;
  // The key whose press disarmed the mode: its release is still the mode's.
  std::atomic<int> release_claim{-1};
};

ScrollKeys& scroll_keys() {
  static auto* s = new ScrollKeys;
  return *s;
}

void repeat_with_sign(int32_t sign) {
  auto& s = scroll_keys();
  if (!s.armed.load()) return;
  int32_t amount;
  {
    std::lock_guard g(s.mu);
    amount = s.amount;
  }
  scroll_repeat_start(sign * amount);
}

bool named_key_is(const std::string& name, Key key) {
  auto k = keyboard::key_name_parse(name);
  return k && *k == key;
}

}  // namespace

bool scroll_keys_armed() { return scroll_keys().armed.load(); }

int32_t scroll_keys_amount() {
  auto& s = scroll_keys();
  std::lock_guard g(s.mu);
  return s.amount;
}

void scroll_keys_arm() {
  auto& s = scroll_keys();
  if (s.armed.load()) return;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  {
    std::lock_guard g(s.mu);
    s.amount = std::max<int32_t>(1, static_cast<int32_t>(std::min<uint32_t>(snap.value()->scrollKeysDistance, INT32_MAX)));
    s.smooth = snap.value()->scrollKeysSmooth;
  }
  s.armed.store(true);
}

void scroll_keys_arm_job() { scroll_keys_arm(); }

void scroll_keys_disarm_job() {
  auto& s = scroll_keys();
  bool was = true;
  s.armed.compare_exchange_strong(was, false);
}

void scroll_keys_force_exit() { scroll_keys_disarm_job(); }

void scroll_repeat_forward_job() { repeat_with_sign(1); }
void scroll_repeat_backward_job() { repeat_with_sign(-1); }

void scroll_repeat_start(int32_t amount) {
  bool smooth;
  {
    auto& s = scroll_keys();
    std::lock_guard g(s.mu);
    smooth = s.smooth;
  }
  if (!smooth) {
    keyboard::scroll_post(amount);
    return;
  }
  // A thread that cannot start loses this one scroll; the next press tries again.
  (void)keyboard::hook_short_threads().spawn([amount] { keyboard::smooth_scroll_thread(amount); });
}

bool scroll_keys_map(const KeyChord& press, const settings::Settings& s) {
  if (!s.scrollKeysEnabled) return false;
  auto& st = scroll_keys();
  const bool match = keyboard::shortcut_setting_matches(press, s.scrollKeysShortcut);
  if (!st.armed.load()) {
    if (!match) return false;
    hook_worker_post(scroll_keys_arm_job);
    return true;
  }
  // Handed the keyboard by another mode (power-user navigation's S), S ends
  // scroll keys too.
  const bool nav_s = press.key == Key::KeyS && keyboard::modal_handoff_active();
  if (match || press.key == Key::Escape || nav_s) {
    st.release_claim.store(press.key.code);
    hook_worker_post(scroll_keys_disarm_job);
    return true;
  }
  if (named_key_is(s.scrollKeysUpKey, press.key)) {
    hook_worker_post(scroll_repeat_forward_job);
    return true;
  }
  if (named_key_is(s.scrollKeysDownKey, press.key)) {
    hook_worker_post(scroll_repeat_backward_job);
    return true;
  }
  return false;
}

Verdict scroll_keys_release(KeyCtx& c) {
  auto& st = scroll_keys();
  int claimed = c.key.code;
  if (st.release_claim.compare_exchange_strong(claimed, -1)) return Verdict::Swallow;
  if (!st.armed.load()) return Verdict::Continue;
  if (c.key == Key::Escape) return Verdict::Swallow;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const settings::Settings& s = *snap.value();
  if (named_key_is(s.scrollKeysUpKey, c.key) || named_key_is(s.scrollKeysDownKey, c.key)) return Verdict::Swallow;
  if (s.scrollKeysShortcut) {
    auto k = keyboard::shortcut_key(*s.scrollKeysShortcut);
    if (k && *k == c.key) return Verdict::Swallow;
  }
  return Verdict::Continue;
}

}  // namespace quillon::scroll_keys
