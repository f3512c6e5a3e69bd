// What the radial menu, the mouse menu and mouse keys took from the settings
// (or decided) when they last opened. The handlers that run while the
// feature is open read these instead of the settings, so one opening works
// with one set of values. Not settings: nothing saves them and the settings
// update does not touch them; the features write them when they open.
//
// Each value is created on first use with its initial value, lives for the
// process, and is read or replaced as a whole under its own lock, which has
// no broken state. Any thread; no other lock is held inside.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace quillon::settings {

struct MouseKeysConfig {
  std::string action = "left_click";  // "move", "right_click", else left click
  uint32_t rows = 3;
  uint32_t cols = 9;
  uint32_t depth = 2;
  bool capitalized = false;
  bool operator==(const MouseKeysConfig&) const = default;
};

// "default" or "pixel"; initially "default".
std::string radial_skin_state_read();
void radial_skin_state_replace(std::string skin);
// "hold", "toggle" (or a setting's own other text); initially "hold".
std::string radial_trigger_mode_state_read();
void radial_trigger_mode_state_replace(std::string mode);
// "hold" or "toggle"; initially "hold".
std::string mouse_menu_trigger_mode_state_read();
void mouse_menu_trigger_mode_state_replace(std::string mode);
MouseKeysConfig mouse_keys_config_state_read();
void mouse_keys_config_state_replace(MouseKeysConfig config);

// The skin a showing of the radial menu stores: "pixel" only for exactly
// "pixel".
std::string radial_skin_from_setting(const std::string& radial_menu_skin);
// The mouse-keys record an activation stores: rows and columns limited to
// 1..26, depth to 1..3 (0 taken as 1), the rest copied.
MouseKeysConfig mouse_keys_config_from_settings(const Settings& s);

}  // namespace quillon::settings
