// What power-user navigation asks outside its module before it hands the
// keyboard to a picker: whether the radial options picker has a row to offer
// (the radial menu's items for the current settings; none when the settings
// cannot be read) and whether the app picker has a quick-launch application
// to list. Without either, the letter only chirps. Connected by the start-up
// wiring (src/lib/wire_modes.cpp); power_user_parts_missing() names the empty
// members for the start-up check. Tests connect their own. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillon::power_user {

struct PowerUserParts {
  std::function<bool()> radial_options_any;
  std::function<bool()> quick_launch_any;
};

void power_user_connect(PowerUserParts parts);
// A copy of the connected parts (empty members before power_user_connect).
PowerUserParts power_user_parts();
std::vector<std::string> power_user_parts_missing();

}  // namespace quillon::power_user
