#include "chains/chain_runner_state.h"

#include "platform/macos/panels/overlay_panels.h"
#include "shell/windows.h"

namespace quillon::chains {

std::atomic<uint64_t>& chain_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

std::atomic<bool>& chain_running() {
  static std::atomic<bool> r{false};
  return r;
}

std::optional<uint64_t> chain_run_claim() {
  bool idle = false;
  if (!chain_running().compare_exchange_strong(idle, true)) return std::nullopt;
  return chain_generation().fetch_add(1) + 1;
}

void chain_run_end() {
  chain_running().store(false);
  chain_wakeup().notify();
}

void chain_run_abort() {
  chain_generation().fetch_add(1);
  chain_wakeup().notify();
}

core::Wakeup& chain_wakeup() {
  static auto* w = new core::Wakeup;
  return *w;
}

bool chain_indicator_hide_if_visible() {
  auto w = shell::window_find(kChainIndicatorLabel);
  if (!w || !w->visible()) return false;
  platform::macos::overlay_panel_hide(platform::macos::PanelTarget{w->label(), w->native()});
  return true;
}

void chain_indicator_show() {
  if (!chain_running().load()) return;
  if (auto w = shell::window_find(kChainIndicatorLabel))
    platform::macos::overlay_panel_show(platform::macos::PanelTarget{w->label(), w->native()});
}

}  // namespace quillon::chains
