#include "power_user/tab_cycle.h"

#include <algorithm>
#include <atomic>

#include "core/clock.h"
#include "keyboard/modal_mode.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/ax/window_actions.h"
#include "power_user/state.h"
#include "power_user/window_numbers.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;

constexpr std::chrono::milliseconds kRefreshDelay{60}, kRefreshStep{20}, kRefreshLimit{600};

// The mode that reads the window in front ahead of its entry.
constexpr std::string_view kHintsMode = "element_hints";

std::atomic<int64_t> g_last_cycle_ms{0};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

bool navigating() { return power_user_active() && !power_user_dispatched(); }

void after_raise(int32_t window) {
  tab_cycle_hints_refresh();
  mac::cursor_center_on_window(window);
}

}  // namespace

void tab_cycle(bool backwards) {
  if (!navigating()) return;
  const int64_t now = now_ms(), last = g_last_cycle_ms.load();
  if (last != 0 && now - last < kTabCycleThrottle.count()) return;
  g_last_cycle_ms.store(now == 0 ? 1 : now);
  auto list = sort_for_badges(visible_windows());
  if (list.size() < 2) return;
  const auto front = foreground_window();
  auto it = std::find_if(list.begin(), list.end(), [&](const VisibleWindow& v) { return front && v.number == *front; });
  size_t target = 0;
  if (it != list.end()) {
    const size_t i = static_cast<size_t>(it - list.begin());
    target = backwards ? (i + list.size() - 1) % list.size() : (i + 1) % list.size();
  }
  if (!mac::window_raise(list[target].number)) return;
  typing_feedback::tab_cycle_sound_play();
  after_raise(list[target].number);
}

void window_number_raise(int digit) {
  if (digit < 1 || digit > 9) return;
  for (const auto& b : numbered_windows()) {
    if (b.number != digit) continue;
    if (!mac::window_raise(b.window)) return;
    typing_feedback::tab_cycle_sound_play();
    after_raise(b.window);
    return;
  }
}

void tab_cycle_hints_refresh() {
  (void)power_user_threads().spawn_named("power-user-hints-refresh", [] {
    core::clock().sleep_for(kRefreshDelay);
    keyboard::ModalMode* hints = keyboard::modal_mode(kHintsMode);
    if (!hints) return;
    for (auto waited = std::chrono::milliseconds(0); waited < kRefreshLimit && hints->preparing();
         waited += kRefreshStep)
      core::clock().sleep_for(kRefreshStep);
    if (navigating()) hints->prepare(keyboard::ModePrepare::Read);
  });
}

void tab_cycle_reset_for_testing() { g_last_cycle_ms.store(0); }

}  // namespace quillon::power_user
