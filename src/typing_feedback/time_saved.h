// Time saved by expansions: every expansion is credited with the characters
// it produced beyond its trigger's, at the user's measured typing speed. The
// speed (keys per minute, starting at 200, kept within 50..600) is smoothed
// from the times of the latest keystrokes (at most 50; a pause above 5 s
// starts a new measurement). The total of this run lives here; the seconds
// are added to the setting `totalTimeSavedSeconds` in batches: after the
// fifth expansion since the last hand-over, or at the first one 30 s or more
// after it, through the settings' statistics path (no `settingsUpdatedAt`
// stamp), on a thread of feedback_threads() (musical_notes.h), since the
// caller may be a keystroke's routing pass. Seconds not yet handed over when
// the process ends are lost.
//
// The record is the signed-in account's (typing_feedback/account_service.h):
// when the account ends, its seconds not yet handed over go to its own
// settings, before a user switch takes them away (time_saved_hand_over), and
// the record then starts afresh for whoever comes next (time_saved_forget).
//
// Each credit writes one line to standard error:
//   [TimeSaved] <kind> "<trigger>" expanded: <t> chars -> <e> chars | Saved:
//   <duration> | KPM: <kpm> | Total saved: <duration> (<n> expansions)
// (one line). Lengths are characters, the trigger's as the expansion's.
// Any thread: one lock guards the record; the settings are written after it
// is released.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.h"

namespace quillon::typing_feedback {

inline constexpr double kDefaultKeysPerMinute = 200.0;
inline constexpr uint32_t kTimeSavedFlushCount = 5;
inline constexpr std::chrono::seconds kTimeSavedFlushAfter{30};

struct TimeSavedStats {
  double total_seconds = 0;
  uint32_t expansion_count = 0;
  double average_kpm = kDefaultKeysPerMinute;
};

// A keystroke, for the speed (the typing stage's time_tracker_on_key).
void time_saved_keystroke();
// Credits one expansion ("Snippet", "Template" or "Genius"); nothing when it
// produced no more characters than were typed.
void time_saved_record(uint64_t typed_chars, uint64_t expanded_chars, std::string_view kind, std::string_view trigger);
// 250ms, 12.3s, 2m 5s, 1h 2m.
std::string format_duration(double seconds);
// Adds the seconds to `totalTimeSavedSeconds` and saves the settings.
void time_saved_persist(double seconds);
// The seconds not yet handed over (taken: the batch starts anew now); 0 when
// none are pending. A sync pass takes them before it syncs the settings.
double time_saved_take_pending();

TimeSavedStats time_saved_stats();
// The command's answer: {total_seconds, expansion_count, average_kpm}.
core::JsonText get_time_saved_stats();

// The end of the account's share: the seconds not yet handed over are added
// to the settings now, after any batch still on its way; until
// time_saved_forget nothing more is handed over (the seconds stay pending).
void time_saved_hand_over();
// A fresh record (speed 200, nothing credited, nothing pending, flushed now),
// handing over again.
void time_saved_forget();

}  // namespace quillon::typing_feedback
