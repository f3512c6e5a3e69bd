// Accents on hold for the keyboard inverter: while the inverter is active
// the router records the vowel just typed and arms a timer; when the timer
// runs out with the same arm still current, the vowel is replaced by its
// acute form (one Backspace, then the accented letter typed). Arming does
// nothing once a replacement was made, until the next vowel clears the mark.
// Router on the dispatch thread; the job on the hook-worker pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/macos/tap/key.h"

namespace quillon::halfqwerty {

// á é í ó ú for A E I O U (Á É Í Ó Ú shifted); none for other keys.
std::optional<std::string> accent_for_key(platform::macos::Key key, bool shifted);

// The held key the timer will replace (none empties it).
void accent_hold_record(std::optional<platform::macos::Key> key, bool shifted);
std::atomic<uint64_t>& accent_generation();
std::atomic<bool>& accent_replaced();
// Starts the timer unless a replacement was made: a new generation and the
// job posted with the delay. True when it posted.
bool accent_hold_arm(uint64_t delay_ms);
void accent_hold_job(uint64_t delay_ms, uint64_t g);

}  // namespace quillon::halfqwerty
