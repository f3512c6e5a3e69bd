// The AI activity indicator: while a cloud text service works for the user
// (cloud recognition marks its requests "ocr"; the clean-up service uses
// "prettify" and "grammarify"), the window "ai-indicator" follows the pointer
// and shows "running"; when the last request ends it shows "done" or
// "failed" and hides 950 ms or 1500 ms later. Overlapping requests share one
// indicator.
//
// One process-wide state behind one lock. Callers only change the state and
// emit "ai-indicator-state" {state, tint} to the window while it is shown;
// the window work (readiness, panel, follower) is done by short-lived threads
// (show, hide-after), which act only while the generation they were given is
// current, so a late show or hide is harmless. A thread that cannot start is
// logged at ERROR and leaves no flag set. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::ai_indicator {

inline constexpr const char* kLabel = "ai-indicator";
inline constexpr const char* kStateEvent = "ai-indicator-state";
inline constexpr std::chrono::milliseconds kHideAfterDone{950};
inline constexpr std::chrono::milliseconds kHideAfterFailed{1500};
// The cursor follower's layout values: y offset, width, height, order.
inline constexpr int32_t kFollowerYOffset = 10, kFollowerWidth = 22, kFollowerHeight = 22, kFollowerOrder = 30;

enum class Tint { Prettify, Ocr, Grammarify };
enum class State { Running, Done, Failed, Hidden };
const char* tint_name(Tint t);
const char* state_name(State s);

// What the indicator does with its window; the default is the application
// shell's "ai-indicator" window; tests connect their own.
struct IndicatorWindow {
  // The application has its handle (begin does nothing before).
  std::function<bool()> available;
  // Starts a short-lived thread; the default is the module's thread group.
  std::function<core::Status(std::function<void()>)> spawn;
  // True when no window with the label exists yet.
  std::function<bool()> missing;
  // Creates the window when needed and waits for its "window-ready".
  std::function<core::Status()> ensure_ready;
  // Follower tracking and the click-through panel.
  std::function<void()> show;
  std::function<void()> hide;
  std::function<void(State, Tint)> emit;
  // Time from request to visible (cold: the window was created for it).
  std::function<void(bool cold, core::SteadyTime requested)> shown_note;
};
IndicatorWindow shell_indicator_window();
// Replaces the window (tests); none restores the shell's.
void ai_indicator_connect(std::optional<IndicatorWindow> window);

class AiIndicatorGuard {
 public:
  explicit AiIndicatorGuard(uint64_t token) : token_(token) {}
  AiIndicatorGuard(AiIndicatorGuard&& o) noexcept : token_(o.token_), finished_(o.finished_) { o.finished_ = true; }
  AiIndicatorGuard& operator=(AiIndicatorGuard&&) = delete;
  AiIndicatorGuard(const AiIndicatorGuard&) = delete;
  // A request dropped without finishing ends as failed.
  ~AiIndicatorGuard();
  uint64_t token() const { return token_; }
  // Finishes as done; the drop then does nothing more.
  void done();

 private:
  uint64_t token_;
  bool finished_ = false;
};

// A new request. None when the application has no handle yet (nothing else
// happens then).
std::optional<AiIndicatorGuard> ai_indicator_begin(Tint tint);
// A request ends ("done" or "failed"); an unknown or already finished token
// is ignored.
void ai_indicator_finish(uint64_t token, State outcome);

// The state as it stands (tests, benchmarks).
struct Snapshot {
  std::vector<uint64_t> active;
  uint64_t generation = 0;
  Tint tint = Tint::Prettify;
  State state = State::Hidden;
  bool shown = false;
};
Snapshot ai_indicator_snapshot();
// The show and hide threads (waited for at exit).
core::ThreadGroup& ai_indicator_threads();
// Waits until every show and hide thread started so far has ended.
void ai_indicator_wait_idle();
// Back to idle, nothing shown (tests).
void ai_indicator_reset_for_testing();

}  // namespace quillon::ai_indicator
