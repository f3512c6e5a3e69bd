#include "modifier_overlay/modifier_overlay.h"

#include <atomic>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "settings/runtime/modifier_overlay_flag.h"
#include "settings/store/settings_store.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::modifier_overlay {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace mac = platform::macos;

namespace {

// Replaced parts are kept: a routing pass may still hold the old ones.
std::atomic<const ModifierOverlayParts*> g_overlay_parts{new ModifierOverlayParts()};
const ModifierOverlayParts& overlay_parts() { return *g_overlay_parts.load(std::memory_order_acquire); }

constexpr int32_t kMargin = 10;
constexpr int32_t kChipWidth = 55;
constexpr int32_t kRightPad = 26;
constexpr int32_t kBottomPad = 38;

struct OverlayCell {
  std::mutex mu;
  std::vector<OverlayChip> wanted;     // newest refresh (guarded by mu)
  std::vector<OverlayChip> applied;    // on screen (guarded by apply_mu)
  std::mutex apply_mu;
  std::atomic<bool> shown{false};
};
OverlayCell& cell() {
  static auto* c = new OverlayCell;
  return *c;
}

void hide_window() {
  auto& c = cell();
  c.shown.store(false);
  c.applied.clear();
  if (auto w = shell::window_find(kModifierOverlayLabel)) {
    mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
    shell::hook_call(kModifierOverlayLabel, "modifierOverlaySet", nlohmann::json::array({nlohmann::json::array()}));
  }
}

// The monitor (pixels) that holds the window's top-left corner; the first
// display when none does.
mac::PixelRect monitor_of(const shell::WindowFrame& f) {
  auto layout = mac::display_pixel_layout(mac::display_list_cached());
  if (layout.empty()) return {0, 0, shell::kDesktopWidth, shell::kDesktopHeight};
  for (const auto& r : layout)
    if (f.x >= r.left && f.x < r.right && f.y >= r.top && f.y < r.bottom) return r;
  return layout.front();
}

// Hook-worker job: brings the window in line with the newest wanted chips.
void apply_job() {
  auto& c = cell();
  std::lock_guard ag(c.apply_mu);
  std::vector<OverlayChip> chips;
  {
    std::lock_guard g(c.mu);
    chips = c.wanted;
  }
  if (chips.empty() || !settings::modifier_overlay_flag().load()) {
    if (c.shown.load()) hide_window();
    return;
  }
  auto* handle = mac::hook_app_handle().get();
  shell::App* app = handle ? *handle : nullptr;
  if (!app) return;
  auto w = windows::window_get_or_create(*app, kModifierOverlayLabel);
  if (!w.ok()) return;  // skipped silently; the next refresh tries again
  auto& win = *w.value();
  std::string corner = "bottom-right";
  if (auto s = settings::settings_snapshot(); s.ok()) corner = s.value()->modifierOverlayCorner;
  const auto mon = monitor_of(win.frame());
  auto [x, y] = modifier_overlay_place(corner, chips.size(), mon.right - mon.left, mon.bottom - mon.top);
  win.set_position(mon.left + x, mon.top + y);
  win.set_always_on_top(true);
  win.set_ignore_cursor_events(true);
  mac::overlay_panel_show(mac::PanelTarget{win.label(), win.native()});
  c.shown.store(true);
  if (chips == c.applied) return;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& chip : chips) list.push_back({{"kind", chip.kind}, {"label", chip.label}});
  shell::hook_call(kModifierOverlayLabel, "modifierOverlaySet", nlohmann::ordered_json::array({list}));
  c.applied = std::move(chips);
}

void want(std::vector<OverlayChip> chips) {
  auto& c = cell();
  {
    std::lock_guard g(c.mu);
    if (chips == c.wanted && c.shown.load() == !chips.empty()) return;  // nothing to change
    c.wanted = std::move(chips);
  }
  hook_worker_post(apply_job);
}

}  // namespace

std::vector<OverlayChip> modifier_overlay_chips(const OverlayInputs& in) {
  std::vector<OverlayChip> out;
  if (in.ctrl) out.push_back({"modifier", "Ctrl"});
  if (in.alt) out.push_back({"modifier", "Alt"});
  if (in.shift) out.push_back({"modifier", "Shift"});
  if (in.cmd) out.push_back({"modifier", "Win"});
  if (in.inverter) out.push_back({"inverter", "Inverter"});
  if (in.throttle) out.push_back({"throttle", "Throttle"});
  if (in.empalt) out.push_back({"empalt", "EmpAlt"});
  return out;
}

std::pair<int32_t, int32_t> modifier_overlay_place(std::string_view corner, size_t n, int32_t width,
                                                    int32_t height) {
  const int32_t right_x = width - kChipWidth * static_cast<int32_t>(n) - kRightPad;
  const int32_t bottom_y = height - kBottomPad;
  if (corner == "top-left") return {kMargin, kMargin};
  if (corner == "top-right") return {right_x, kMargin};
  if (corner == "bottom-left") return {kMargin, bottom_y};
  return {right_x, bottom_y};
}

void modifier_overlay_connect(ModifierOverlayParts parts) {
  g_overlay_parts.store(new ModifierOverlayParts(std::move(parts)), std::memory_order_release);
}

std::vector<std::string> modifier_overlay_parts_missing() {
  const ModifierOverlayParts& p = overlay_parts();
  std::vector<std::string> out;
  if (!p.inverter_active) out.emplace_back("inverter_active");
  if (!p.throttle_active) out.emplace_back("throttle_active");
  if (!p.empalt_held) out.emplace_back("empalt_held");
  return out;
}

void modifier_overlay_refresh(bool ctrl, bool alt, bool shift, bool cmd) {
  if (!settings::modifier_overlay_flag().load()) {
    // Switched off while shown: the bar goes away (it would stay for good).
    if (cell().shown.load()) want({});
    return;
  }
  const ModifierOverlayParts& p = overlay_parts();
  auto on = [](const std::function<bool()>& f) { return f && f(); };
  OverlayInputs in{ctrl, alt, shift, cmd, on(p.inverter_active), on(p.throttle_active), on(p.empalt_held)};
  want(modifier_overlay_chips(in));
}

void modifier_overlay_refresh_from(const HookState& st) {
  modifier_overlay_refresh(st.ctrl_held, st.alt_held, st.shift_held, st.cmd_held);
}

void modifier_overlay_entry_check(const HookState& st) {
  bool expected = true;
  if (mac::synthetic_input_state().ended.compare_exchange_strong(expected, false)) modifier_overlay_refresh_from(st);
}

core::Status set_modifier_overlay_enabled(bool enabled) {
  settings::modifier_overlay_flag().store(enabled);
  core::print_out("[ModifierOverlay] Enabled state changed to: {}", enabled);
  if (!enabled && cell().shown.load()) want({});
  return {};
}

bool modifier_overlay_shown() { return cell().shown.load(); }

void modifier_overlay_reset_for_testing() {
  auto& c = cell();
  std::lock_guard ag(c.apply_mu);
  std::lock_guard g(c.mu);
  c.wanted.clear();
  c.applied.clear();
  c.shown.store(false);
}

}  // namespace quillon::modifier_overlay
