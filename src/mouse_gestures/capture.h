// The gesture capture: the state one mouse-gesture capture shares between
// the router (which starts it, appends pointer positions and reports the
// trigger's release) and what ends it. Ending is finishing with recognition
// (the log line, the two-note cue, the action), aborting, or the forced
// tear-down of the reset paths; the first to swap `active` off wins. A
// release that was no gesture (no movement past 12 pixels) replays the
// swallowed click, which the router then lets through once.
//
// Start is guarded: a trigger is refused for 250 ms after a replayed click,
// and six starts within a second trip a circuit breaker that refuses
// triggers for 3 s (synthetic re-triggering). The watchdog's pass ends a
// capture at its 10 s cap and one whose trigger was lost: a button trigger
// counts as held while the event source reports a button down, a key
// trigger while one of its keys is a named key, an unnamed one (F13 to F24)
// unless the inverter's trigger is an F key, or while its key events are
// recent.
//
// The dual trigger: a left or right press becomes the pending button; its
// partner within 80 ms starts a Dual capture, otherwise the check replays
// the press (the release stays the user's own), and a release before then
// replays the whole click. When a chord capture ends on the release of one
// of its keys, the others are "held after": their auto-repeats are
// swallowed for 10 s.
//
// While a capture runs with its trail shown, each new point asks the trail
// port for a frame (at most one frame waits at a time); a frame holds the
// path and, with the live preview, the directions so far and the gesture
// they match. Every ending clears the trail.
//
// `gesture_clock_ms` counts from the object's creation on core::clock().
// Any thread: the flags are atomics; the point list, the trigger keys, the
// application name and the expected clicks each have their own lock, never
// two at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "mouse_gestures/gesture_store.h"
#include "mouse_gestures/recognizer.h"
#include "platform/macos/tap/hook_event.h"
#include "platform/macos/tap/key.h"
#include "settings/chords.h"

namespace quillon::mouse_gestures {

enum class GestureTriggerKind : uint8_t { Key = 0, Middle = 1, Right = 2, Dual = 3, Chord = 4 };

inline constexpr uint64_t kCaptureCapMs = 10000;
inline constexpr int32_t kDeadzonePx = 12;
inline constexpr size_t kMaxPoints = 4096;
inline constexpr int32_t kMinPointStep = 3;
inline constexpr uint64_t kReplayQuietMs = 250;
inline constexpr uint64_t kBurstWindowMs = 1000;
inline constexpr uint32_t kBurstLimit = 5;
inline constexpr uint64_t kCooldownMs = 3000;
inline constexpr uint64_t kTriggerEventFreshMs = 1800;
inline constexpr int64_t kExpectedClickMs = 2000;
inline constexpr uint64_t kDualPartnerMs = 80;
inline constexpr uint64_t kHeldAfterMs = 10000;

// What the trail shows: the path so far and, with the live preview, the
// directions drawn and the label of the gesture they match (empty when none
// or several match).
struct TrailFrame {
  std::vector<GesturePoint> points;
  bool preview = false;
  std::string directions;
  std::string label;
};

struct GesturePorts {
  // The executable name of the application in front.
  std::function<std::string()> frontmost_exe;
  // Posts a press and a release of the button at the pointer (its own thread).
  std::function<void(platform::macos::Button)> post_click;
  // "h" then "o" when an action fired, "o" then "h" otherwise.
  std::function<void(bool fired)> outcome_cue;
  // Runs a gesture's action on a thread of its own.
  std::function<void(const settings::ChordAction&)> run_action;
  // The stored gestures as recognition reads them.
  std::function<GestureSnapshot()> gestures;
  // Whether the event source reports a mouse button down now.
  std::function<bool()> buttons_down;
  // Posts a press of the button at the pointer (its own thread); its
  // release is the user's.
  std::function<void(platform::macos::Button)> post_press;
  // `keyboardInverterTriggerKey`; none when the settings cannot be read.
  std::function<std::optional<std::string>()> inverter_trigger_key;
  // Asks for a trail frame soon (off the caller's thread); the frame is
  // taken with trail_frame().
  std::function<void()> trail_request;
  // Hides the trail.
  std::function<void()> trail_clear;
};

// The ports on the program's platform, sounds, store and action threads.
GesturePorts gesture_program_ports();

class GestureCapture {
 public:
  explicit GestureCapture(GesturePorts ports);

  uint64_t clock_ms() const;
  // False during the breaker's cooldown and for 250 ms after a replayed click.
  bool trigger_ready() const;
  void start(GestureTriggerKind kind, std::vector<platform::macos::Key> keys, int32_t x, int32_t y, bool show_trail,
             bool live_preview = false);
  // A key or chord capture is held by this key.
  bool has_trigger_key(platform::macos::Key key) const;
  // An auto-repeat of a trigger key.
  void note_trigger_activity();
  // A pointer position while the capture runs (kept when 3 or more pixels
  // from the last, up to 4096 points).
  void add_point(int32_t x, int32_t y);

  // The trigger was released: recognise and act.
  void finish();
  void abort();
  // Tears down the capture and every trigger flag, from anywhere.
  void force_abort();

  bool active() const { return active_.load(); }
  // The running capture's kind + 1, 0 when none.
  uint8_t state() const { return state_.load(); }
  uint64_t captures() const { return counter_.load(); }
  bool show_trail() const { return show_trail_.load(); }
  // The release flags the trigger set at start (cleared by the release step
  // or a forced tear-down).
  bool middle_release_pending() const { return middle_release_.load(); }
  bool right_release_pending() const { return right_release_.load(); }
  bool release_pending(platform::macos::Button b) const;
  void release_flag_clear(platform::macos::Button b);
  std::vector<GesturePoint> points() const;

  // The trail's frame: the path and, with the live preview, what it matches
  // so far; none when no capture runs with its trail shown. Clears the
  // waiting request. Any thread but the dispatch thread.
  std::optional<TrailFrame> trail_frame();

  // The dual trigger. The pending button (none, left or right).
  std::optional<platform::macos::Button> dual_pending() const;
  // Makes this press the pending one (its release flag set); the counter
  // value the check must find.
  uint64_t dual_arm(platform::macos::Button b);
  // A press of the other button than the pending one takes the pending one.
  bool dual_take_partner(platform::macos::Button b);
  // 80 ms after arming: when nothing changed, the press was a plain one and
  // is replayed.
  void dual_check(uint64_t counter, platform::macos::Button b);
  // The pending button released before its check: the click is replayed.
  bool dual_release(platform::macos::Button b);

  // A chord capture's key released: the capture's other keys become the
  // keys held after it; false when this is no chord capture's key.
  bool chord_key_released(platform::macos::Key key);
  // A key press while keys are held after a chord capture: true (swallow)
  // for one of them within 10 s; anything else forgets them.
  bool held_after_press(platform::macos::Key key);
  void held_after_release(platform::macos::Key key);

  // Replays a swallowed click; the router lets it through once.
  void click_replay(platform::macos::Button b);
  // For each button event: drops expired expectations and consumes a match.
  bool take_expected_click(bool press, platform::macos::Button b);

  // The input watchdog's gesture checks (its thread).
  void watchdog_pass();

  uint8_t stranded_passes() const { return stranded_.load(); }

 private:
  void clear_capture();
  void end_trail();
  bool key_trigger_held(uint64_t now) const;
  void log(int level, const std::string& message) const;

  GesturePorts ports_;
  core::SteadyTime origin_;
  std::atomic<bool> active_{false};
  std::atomic<uint8_t> state_{0};
  std::atomic<uint64_t> counter_{0};
  std::atomic<bool> show_trail_{false}, live_preview_{false}, trail_waiting_{false}, trail_shown_{false};
  std::atomic<bool> middle_release_{false}, right_release_{false}, left_release_{false}, dual_{false};
  std::atomic<uint8_t> dual_pending_{0};  // 0 none, 1 left, 2 right
  std::atomic<uint64_t> dual_counter_{0};
  std::atomic<uint8_t> stranded_{0};
  std::atomic<uint64_t> deadline_{0};
  std::atomic<uint64_t> last_trigger_event_{0};
  std::atomic<uint64_t> burst_start_{0};
  std::atomic<uint32_t> burst_count_{0};
  std::atomic<uint64_t> cooldown_until_{0};
  std::atomic<uint64_t> last_replay_{0};

  mutable std::mutex keys_mu_;
  std::vector<platform::macos::Key> keys_;
  mutable std::mutex points_mu_;
  std::vector<GesturePoint> points_;
  mutable std::mutex app_mu_;
  std::string app_;
  struct Expected {
    bool press;
    platform::macos::Button button;
    int64_t deadline_ms;
  };
  mutable std::mutex expected_mu_;
  std::deque<Expected> expected_;
  std::mutex held_after_mu_;
  std::vector<platform::macos::Key> held_after_;
  uint64_t held_after_at_ = 0;
};

// The program's capture.
GestureCapture& gesture_capture();
// Makes the program's capture anew on the program's ports: the one in use is
// torn down and kept (a routing pass may still hold it), and the new one
// starts with no circuit-breaker count, replay quiet time, expected replays or
// keys held after a chord, and counts its time from now. A test that starts
// captures through the router begins with a fresh one: the breaker counts
// starts by the clock, and each test's clock starts at the same instant.
GestureCapture& gesture_capture_renew();

}  // namespace quillon::mouse_gestures
