#include "keyboard/hook_state.h"

#include "keyboard/hook_worker_pool.h"

namespace quillon::keyboard {

namespace {
std::atomic<HookShared*> g_shared{nullptr};
std::mutex g_start_lock;
}  // namespace

HookShared* hook_shared() { return g_shared.load(std::memory_order_acquire); }

core::Status keyboard_listener_start() {
  std::lock_guard lk(g_start_lock);
  if (!g_shared.load()) g_shared.store(new HookShared(), std::memory_order_release);
  return hook_worker_pool_start();
}

void hook_state_reset_for_testing() {
  if (auto* s = hook_shared()) {
    std::lock_guard lk(s->lock);
    s->state = HookState{};
    s->flags.popup_visible = false;
    s->flags.context_menu_override = false;
    s->flags.pass_next_backspace = false;
  }
}

}  // namespace quillon::keyboard
