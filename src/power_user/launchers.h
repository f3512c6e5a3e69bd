// The modes the dispatcher starts that live in modules built on this one
// (the window picker), handed over by the start-up wiring. Required:
// power_user_launchers_missing() names the empty members; until connected,
// their letters chirp. Any thread; replaced as a whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillon::shell {
class App;
}

namespace quillon::power_user {

struct PowerUserLaunchers {
  // Opens the window picker under the dispatch protocol (its thread body).
  std::function<void(shell::App&)> window_picker;
};

void power_user_connect(PowerUserLaunchers launchers);
PowerUserLaunchers power_user_launchers();
std::vector<std::string> power_user_launchers_missing();

}  // namespace quillon::power_user
