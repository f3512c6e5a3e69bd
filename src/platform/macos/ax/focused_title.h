// The title of an application's focused window, as the window rules match
// it (the expansion's window policy, the chords, the context menu). It is
// read on every expansion check, so it costs at most one Accessibility round
// trip per half second: none for a pid of 0 or less, none without any call
// for an application whose Accessibility queries failed or were slow in the
// last 2.5 s (ax_recently_missed), otherwise AXFocusedWindow then its
// AXTitle with a 0.15 s messaging timeout; the answer (a title or none) is
// kept for 500 ms for that pid (one entry). Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon::platform::macos {

inline constexpr std::chrono::milliseconds kFocusedTitleCacheLife{500};
inline constexpr double kFocusedTitleTimeout = 0.15;

std::optional<std::string> focused_window_title(int32_t pid);
// Tests: forgets the kept answer.
void focused_window_title_cache_clear();

}  // namespace quillon::platform::macos
