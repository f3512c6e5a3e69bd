#include "keyboard/keyboard_parts.h"

#include <atomic>

namespace quillon::keyboard {

namespace {
// Replaced parts are kept: a routing pass on another thread may still hold
// the old ones. They are replaced only at start-up (and per test).
std::atomic<const KeyboardParts*> g_parts{new KeyboardParts()};
}  // namespace

void keyboard_connect(KeyboardParts parts) {
  g_parts.store(new KeyboardParts(std::move(parts)), std::memory_order_release);
}

const KeyboardParts& keyboard_parts() { return *g_parts.load(std::memory_order_acquire); }

std::vector<std::string> keyboard_parts_missing() {
  const auto& p = keyboard_parts();
  std::vector<std::string> out;
  if (!p.expansion) out.emplace_back("expansion");
  if (!p.expansion_switch_toggle) out.emplace_back("expansion_switch_toggle");
  if (!p.session_verified) out.emplace_back("session_verified");
  if (!p.throttle_dual_press) out.emplace_back("throttle_dual_press");
  if (!p.throttle_reset) out.emplace_back("throttle_reset");
  if (!p.frontmost_window) out.emplace_back("frontmost_window");
  if (!p.focused_window_title) out.emplace_back("focused_window_title");
  if (!p.snippet_creator_from_copy) out.emplace_back("snippet_creator_from_copy");
  if (!p.main_window_show) out.emplace_back("main_window_show");
  if (!p.popup_suggest) out.emplace_back("popup_suggest");
  if (!p.popup_hide) out.emplace_back("popup_hide");
  if (!p.popup_confirm) out.emplace_back("popup_confirm");
  if (!p.popup_partial_match) out.emplace_back("popup_partial_match");
  if (!p.auto_prettify_start) out.emplace_back("auto_prettify_start");
  if (!p.chain_for_shortcut) out.emplace_back("chain_for_shortcut");
  if (!p.chain_start) out.emplace_back("chain_start");
  if (!p.ocr_region_to_clipboard) out.emplace_back("ocr_region_to_clipboard");
  if (!p.monitor_cycle) out.emplace_back("monitor_cycle");
  if (!p.prettify_press) out.emplace_back("prettify_press");
  if (!p.tether_push_start) out.emplace_back("tether_push_start");
  if (!p.tether_inbox_waiting) out.emplace_back("tether_inbox_waiting");
  if (!p.tether_inbox_discard) out.emplace_back("tether_inbox_discard");
  return out;
}

bool expansion_typed(TypedInput::Kind kind, std::atomic<bool>* popup_visible) {
  const auto& entry = keyboard_parts().expansion;
  return entry && entry(TypedInput{kind, popup_visible});
}

}  // namespace quillon::keyboard
