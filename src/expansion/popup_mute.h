// The completion popup's mute: after the user dismissed the popup in an
// application, expansion checks stay quiet there until 600 s pass, another
// application comes to the front, or the user clicks. Set by the popup's
// command; read by the expansion check. Any thread; its own lock.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillon::expansion {

inline constexpr std::chrono::seconds kPopupMuteLife{600};

// Mutes the popup for the application with that process id, from now.
void popup_mute_set(int32_t pid);
// True while the mute holds for the frontmost application; clears it (with
// an INFO line, target "expansion") when it timed out or the application
// changed.
bool popup_mute_active();
// The router's click: clears a set mute ("popup mute cleared (click)").
void popup_mute_clear_on_click();
bool popup_mute_is_set();

}  // namespace quillon::expansion
