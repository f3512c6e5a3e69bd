// The drop gesture's clicks: a double or triple left click (the setting
// `tetherDropGesture`) while incoming text waits drops the oldest item into
// the front application. The router's button-press step feeds every left
// press here, the button-release step every left release.
//
// Clicks belong to one sequence when each comes at most 500 ms after the
// previous one and within 6.0 points of it on both axes. A double click
// claims its second press; a triple click holds the second press back
// (state 2) and claims the third. A claimed press is swallowed and so is its
// release, whose end fires the drop. When the third click of a triple does
// not come, the third-click watcher (started for the held-back press) ends
// the sequence 520 ms later and replays the second click when the pointer is
// still where it was, so an ordinary double click in an application still
// works. A click elsewhere ends a sequence in progress.
//
// Each DropClicks is one process-wide sequence (the router's) or a test's
// own. Any thread; its state is behind one small lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace quillon::tether {

inline constexpr int64_t kDropClickWindowMs = 500;
inline constexpr double kDropClickTolerance = 6.0;
// The watcher waits the click window plus this before it decides.
inline constexpr int64_t kThirdClickGraceMs = 20;

// A left press as the router sees it.
struct DropPress {
  int64_t at_ms = 0;  // wall-clock milliseconds
  double x = 0, y = 0;
  // No modifier held, no menu, click phase or image paster active, no
  // input mode busy.
  bool eligible = false;
  bool inbox_has_item = false;
  // Tether available (signed in, recently verified, `tetherEnabled`).
  bool available = false;
  bool triple = false;  // the gesture is a triple click, else a double
};

struct DropPressOutcome {
  bool swallow = false;
  // Start the third-click watcher with this sequence number.
  std::optional<uint64_t> watch;
};

struct DropRelease {
  bool swallow = false;
  // The claimed press fired: "double-click" or "triple-click".
  std::optional<std::string> gesture;
};

struct WatcherOutcome {
  bool acted = false;   // the sequence was still waiting for its third click
  bool replay = false;  // replay the held-back second click
};

class DropClicks {
 public:
  // Whether the press step looks at this press at all: an item waits, or a
  // claim or a sequence is in progress.
  bool involved(bool inbox_has_item) const;
  DropPressOutcome press(const DropPress& p);
  DropRelease release();
  // The watcher's decision for sequence n, given where the pointer is now.
  WatcherOutcome third_click_timeout(uint64_t n, double pointer_x, double pointer_y);
  // The emergency release: the sequence and its claim are forgotten.
  void reset();

  int state() const;
  bool claimed() const;

 private:
  bool near_last(const DropPress& p) const;
  void record_first(const DropPress& p);

  mutable std::mutex mu_;
  int state_ = 0;        // 0 none, 1 one click seen, 2 two clicks seen
  bool claim_ = false;   // the next left release is swallowed
  bool owned_ = false;   // ... and fires the drop
  bool double_ = false;  // the owned claim is a double click
  int64_t last_ms_ = 0;
  double last_x_ = 0, last_y_ = 0;
  uint64_t seq_ = 0;
};

}  // namespace quillon::tether
