// The start of the global keyboard listener, on a start-up thread of its own:
// copies the settings the hook keeps as process-wide flags, brings the
// indicators up to date a little later, installs the hook's dispatch context
// (until then the dispatch passes every event), announces
// "keyboard-hook-status" "active" and lowers the synthetic-input state.
// Prints its progress with the "[KeyboardHook] " tag on standard output.
#pragma once

#include <chrono>
#include <functional>

namespace quillon::shell {
class App;
}

namespace quillon::lib {

// Thread body; `app` may be null (nothing in it needs the handle yet).
void keyboard_listener_start_worker(shell::App* app);

// Runs fn once the listener has installed its dispatch context: at once when
// it already has, otherwise on the listener's thread when it does. Any thread.
void keyboard_listener_when_started(std::function<void()> fn);

}  // namespace quillon::lib
