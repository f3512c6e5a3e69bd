// The parts of start-up that run beside the main thread: the thread that
// brings up the local servers and the launch-at-login registration a little
// after start, the thread that primes the keyboard hook's flags, and the
// launch-at-login switch (also used by the settings update).
#pragma once

#include <string_view>

namespace quillon::shell {
class App;
}

namespace quillon::lib {

// Delay before the start-up services act, so start-up has returned first.
inline constexpr int kStartupServicesDelayMs = 2000;

// Thread body: sleeps, applies `autoStart`, then starts the Local Bridge, the
// tab server and the focus server as the settings ask.
void startup_services_worker(shell::App* app);

// Registers (enable) or removes the launch-at-login entry and logs the
// outcome under "autostart". A development build (the program runs from a
// build tree) is never registered. Never fails.
void autostart_apply_setting(bool enable, std::string_view reason);

// True when the running program is a development build: its folder, or the
// folder above, holds a CMake build tree.
bool running_from_build_tree();

}  // namespace quillon::lib
