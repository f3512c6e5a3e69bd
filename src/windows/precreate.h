// Windows created ahead of their first use: once at start-up
// (windows_precreate_worker) and again for the keyboard-driven pickers when
// their modes are entered or the settings change (prewarm_start). Also the one
// way to obtain the main window, which installs its close behaviour (hide
// instead of close) the first time. Any thread; the workers run on threads of
// their own.
#pragma once

#include <atomic>

#include "core/result.h"
#include "windows/window_access.h"

namespace quillon::shell {
class App;
}

namespace quillon::windows {

core::Result<WindowPtr> main_window_get(shell::App& app);
void windows_precreate_worker(shell::App& app);
void action_feedback_window_precreate(shell::App& app);

void prewarm_start(shell::App& app);
void prewarm_worker(shell::App& app);
int prewarm_window_picker(shell::App& app);
void prewarm_window(shell::App& app, const std::string& label, int& created);

std::atomic<bool>& prewarm_running();
std::atomic<bool>& prewarm_rerun();
std::atomic<bool>& main_window_hooked();

}  // namespace quillon::windows
