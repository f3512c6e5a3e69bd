#include "smart_complete/popup_state.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "keyboard/hook_state.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"

namespace quillon::smart_complete {

namespace {

struct ContextCell {
  std::mutex mu;
  PopupContext context;
};
ContextCell& context_cell() {
  static auto* c = new ContextCell;
  return *c;
}

}  // namespace

PopupGlobals& popup_globals() {
  static auto* g = new PopupGlobals;
  return *g;
}

void smart_complete_context_store(PopupContext context) {
  std::lock_guard g(context_cell().mu);
  context_cell().context = std::move(context);
}

PopupContext smart_complete_context_take() {
  std::lock_guard g(context_cell().mu);
  return std::exchange(context_cell().context, PopupContext{});
}

bool popup_placed() { return platform::macos::popup_hover_state().placed.load(); }

std::atomic<bool>* popup_visible_flag() {
  auto* shared = keyboard::hook_shared();
  return shared ? &shared->flags.popup_visible : nullptr;
}

void popup_ignore_mouse_set(bool hit) {
  uint8_t want = hit ? 2 : 1;
  if (popup_globals().mouse_state.exchange(want) == want) return;
  auto w = shell::window_find(kPopupLabel);
  if (!w) return;
  (void)platform::macos::post_to_main_thread([w, hit] {
    w->set_ignore_cursor_events(!hit);
    platform::macos::popup_ignores_mouse().store(!hit);
  });
}

void smart_complete_hide() {
  platform::macos::popup_hover_reset();
  popup_globals().reported_height.store(0);
  smart_complete_context_take();
  shell::emit("hide-SmartComplete", nlohmann::json());
  if (auto* visible = popup_visible_flag()) visible->store(false);
  if (auto w = shell::window_find(kPopupLabel)) {
    // The installed panel's own hide step when there is one (order out,
    // click-through), else the window's.
    auto panel = platform::macos::popup_window();
    (void)platform::macos::post_to_main_thread([w, panel] {
      if (panel) platform::macos::popup_hide_step(panel);
      w->hide();
      w->set_ignore_cursor_events(true);
    });
    popup_globals().mouse_state.store(1);
  }
}

}  // namespace quillon::smart_complete
