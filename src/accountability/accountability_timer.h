// Accountability check-ins: a timer thread counts the interval down in
// 10-second ticks (showing the minutes left in the tray tooltip when
// `accountabilityCheckTrayCountdown` is on), then raises the check-in window
// with "accountability-prompt", waits for the page's answer in the answer
// slot, appends it to the log and counts a full interval again.
//
// Every start and stop raises the timer generation; a thread ends when the
// generation moves on (within a tick while counting, within a second while
// waiting, hiding the window then). An answer given before a prompt is
// dropped when the prompt shows. A thread that cannot start is an error for
// the caller and leaves no flag set.
// Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::core {
class ThreadGroup;
}

namespace quillon::accountability {

inline constexpr std::chrono::seconds kTick{10};
inline constexpr std::chrono::seconds kAnswerPoll{1};

// What the check-ins use of the shell, connected by the start-up wiring
// (src/lib/wire_accountability.cpp); all members required. Until they are
// connected no timer thread starts.
struct AccountabilityParts {
  // Gets or creates "accountability-check", shows it on top with the focus
  // and emits "accountability-prompt" with the interval to it alone.
  std::function<void(uint32_t interval_mins)> prompt_show;
  std::function<void()> prompt_hide;
  // The tray tooltip; none: the idle text.
  std::function<void(const std::optional<std::string>& text)> tooltip_set;
};
void accountability_connect(AccountabilityParts parts);
std::vector<std::string> accountability_parts_missing();

// The tooltip while counting: "Zorva Quillon — Check in <m>min", m the whole
// minutes left rounded up.
std::string countdown_tooltip(uint64_t seconds_left);

// An interval of 0 does nothing.
core::Status accountability_timer_start(uint32_t interval_mins);
void accountability_timer_stop();
// The account's end: waits for an answer being written (it goes into the
// ending account's log), and a timer started before it writes no later
// answer. The timer itself is stopped by the sign-out's reactions.
void accountability_account_end();
inline constexpr const char* kNoPromptWaiting = "No check-in is waiting for an answer; nothing was logged";
// The command: while a prompt waits, puts the answer into the slot
// (replacing one not yet taken) and wakes the waiting thread; otherwise
// answers kNoPromptWaiting.
core::Status accountability_submit_response(std::string response);

core::ThreadGroup& accountability_threads();
// Ends the timer thread at its next check without touching windows (exit).
void accountability_timer_stop_for_exit();

}  // namespace quillon::accountability
