// The modifier overlay: a small click-through bar ("modifier-overlay") in a
// corner of the screen showing the held modifiers (Control, Option, Shift,
// Command as the router saw them) and the held input modes (the keyboard
// inverter, the pointer throttle, empowered Alt), one chip each.
//
// The router refreshes it on the dispatch thread whenever one of these
// changes, and once more at the first event after the system's own synthetic
// input ended. A refresh only records the wanted chips and posts one
// hook-worker job; the job applies the newest wanted state to the window, so
// jobs that run out of order never leave an old picture on screen. The chips
// reach the page as the hook call "modifierOverlaySet" with a list of
// {kind, label}; an empty list clears the bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/hook_state.h"
#include "settings/settings.h"

namespace quillon::modifier_overlay {

inline constexpr char kModifierOverlayLabel[] = "modifier-overlay";

struct OverlayChip {
  std::string kind;   // "modifier", "inverter", "throttle", "empalt"
  std::string label;  // "Ctrl", "Alt", "Shift", "Win", "Inverter", "Throttle", "EmpAlt"
  bool operator==(const OverlayChip&) const = default;
};

struct OverlayInputs {
  bool ctrl = false, alt = false, shift = false, cmd = false;
  bool inverter = false, throttle = false, empalt = false;
};
// The chips in their fixed order. Pure.
std::vector<OverlayChip> modifier_overlay_chips(const OverlayInputs& in);
// The bar's top-left corner on a monitor of W x H for n chips: "top-left",
// "top-right", "bottom-left"; any other corner is bottom right. Pure.
std::pair<int32_t, int32_t> modifier_overlay_place(std::string_view corner, size_t n, int32_t width, int32_t height);

// The input modes the bar shows beside the modifiers, handed over by the
// start-up wiring: the keyboard inverter, the pointer throttle (on by its
// trigger key) and the empowered-Alt hold. All required;
// modifier_overlay_parts_missing() names the empty ones. Until connected no
// mode chip shows.
struct ModifierOverlayParts {
  std::function<bool()> inverter_active, throttle_active, empalt_held;
};
void modifier_overlay_connect(ModifierOverlayParts parts);
std::vector<std::string> modifier_overlay_parts_missing();

// The refresh with the four held modifiers (the mode flags are read here).
void modifier_overlay_refresh(bool ctrl, bool alt, bool shift, bool cmd);
void modifier_overlay_refresh_from(const keyboard::HookState& st);
// Router entry: when synthetic input ended since the last event, refresh.
void modifier_overlay_entry_check(const keyboard::HookState& st);

// The command: stores the enabled flag, prints the change, and hides a shown
// bar when switched off.
core::Status set_modifier_overlay_enabled(bool enabled);

// The bar's shown state as last applied (tests).
bool modifier_overlay_shown();
// Waits for the window's state to follow the last refresh (tests).
void modifier_overlay_reset_for_testing();

}  // namespace quillon::modifier_overlay
