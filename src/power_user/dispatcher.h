// The power-user dispatcher: one letter typed in the mode becomes a window
// action (close, minimize, maximize toggle, leave, modal editing) or starts
// a mode that takes the keyboard (element hints, the window picker, the
// radial options picker, the app picker, mouse keys, scroll keys), which it
// finds by name in the mode registry. Letters whose modes
// are not part of this build chirp. Also the window operations it uses. A
// hook-worker pool job; picker threads and refreshes are threads of the
// mode's group.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quillon::shell {
class App;
}

namespace quillon::power_user {

inline constexpr std::chrono::milliseconds kDispatchFirstCheck{50}, kDispatchPoll{80};
inline constexpr std::chrono::milliseconds kAfterDragGuard{350};
inline constexpr std::chrono::milliseconds kAfterCloseRefresh{250}, kCenterAfterFrame{60};
inline constexpr double kMaximizedSlack = 2.0;   // points
inline constexpr double kRestoreFraction = 0.8;  // of the visible frame

void power_user_run_action(shell::App& app, char letter, bool shift);

bool window_close(int32_t window_number);
bool window_minimize(int32_t window_number);
// The frontmost window when it is a standard window of another application
// or the system's own main window.
std::optional<int32_t> focused_target_window();
// Maximizes the window to its screen's visible frame, or restores the saved
// frame (80% of the visible frame, centred, when none was saved); false when
// there is no target or its frame cannot be read.
bool maximize_toggle();

// Starts a mode that takes the keyboard, as the dispatch protocol asks: the
// mode is marked dispatched, `open` runs on a thread of its own, and once
// `is_open` reports false (checked after 50 ms, then every 80 ms) the mode
// leaves when Escape was pressed meanwhile, or gets its overlays back. A
// thread that cannot start is reported and leaves the mode undispatched.
void power_user_dispatch(shell::App& app, std::function<void()> open, std::function<bool()> is_open, bool sound,
                         const char* thread_name = "power-user-dispatch");
// The same for the registered mode of that name (entered with this mode as
// its invoker; open while it is active or still working); false when no
// such mode is part of this build.
bool power_user_dispatch_mode(shell::App& app, std::string_view name, bool sound,
                              const char* thread_name = "power-user-dispatch");

// The moment the last keyboard drag ended (the drag's own code writes it).
void power_user_drag_ended_now();

// Tests: the saved frames are forgotten.
void dispatcher_reset_for_testing();

}  // namespace quillon::power_user
