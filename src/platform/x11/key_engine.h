// The keyboard of an X11 session: every key the person types, reported in
// order, and the chosen keys held until the router says whether they pass.
//
// Three threads and two connections:
// - the X thread ("x11-keys") owns one connection. It reads XInput 2 raw key
//   events on the root window (every key, for the key buffer) and holds
//   synchronous passive grabs on the keys that may be swallowed now, so raw
//   and grabbed events come in the server's order. A grabbed press freezes
//   the keyboard until the X thread answers: pass (XIAllowEvents
//   ReplayDevice) or swallow (XIUngrabDevice). It waits for the router's
//   verdict until its own deadline and no longer; after a missed deadline it
//   passes every grabbed key at once until the router has caught up. It
//   takes no lock, makes no D-Bus call and prints nothing itself.
// - the router thread ("x11-router") runs the KeySink: each key in order,
//   with the verdict asked where it counts, and the lines the X thread left.
// - the control connection serves the calls of any other thread: posting by
//   XTest (each posted key first entered in the expected-echo queue, so the
//   X thread marks its echo as the program's own), text the layout lacks by
//   a scratch keycode mapping, the layouts, Caps Lock, key translation.
//
// Key codes and flags are the macOS ones (platform/host/event.h): virtual key
// codes of the key positions and the CoreGraphics flag word.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"

namespace quillon::platform::x11 {

// How long a grabbed key may stay frozen waiting for the router.
inline constexpr std::chrono::milliseconds kVerdictDeadline{200};
// How long a posted key's echo is awaited before it no longer marks a key.
inline constexpr std::chrono::milliseconds kEchoDeadline{2000};
// How long a scratch mapping stays after its key was posted, so that the
// application has read the key with it before the mapping is restored.
inline constexpr std::chrono::milliseconds kScratchHold{150};

struct KeyEvent {
  uint32_t type = 0;           // host kEventKeyDown, kEventKeyUp or kEventFlagsChanged
  uint16_t keycode = 0xFFFF;   // macOS virtual key code; 0xFFFF for a key it has none for
  uint32_t x_keycode = 0;
  bool down = false;           // a press (also of a modifier key)
  uint64_t flags = 0;          // the flag word after this event (device bits included)
  bool own = false;            // posted by this program
  bool decides = false;        // a grabbed press whose verdict counts
  core::SteadyTime time{};     // when the X thread read it
  uint64_t serial = 0;         // 1, 2, ... in the server's order
};

// What the engine reports to. Every member runs on the router thread.
class KeySink {
 public:
  virtual ~KeySink() = default;
  // One key; true asks to swallow it, which counts only where `decides`.
  virtual bool key(const KeyEvent& event) = 0;
  virtual void layout_changed(uint32_t /*group*/) {}
  virtual void caps_lock_changed(bool /*on*/) {}
  // A line worth logging (a grab another client holds, a full queue).
  virtual void note(const std::string& /*line*/) {}
};

struct KeyEngineStats {
  uint64_t decisions = 0;        // grabbed presses asked of the router
  uint64_t swallowed = 0;
  uint64_t missed_deadlines = 0; // passed at the deadline
  uint64_t passed_behind = 0;    // passed at once while the router caught up
  uint64_t own_replayed = 0;     // own keys that met a grab, replayed unasked
  core::SteadyTime last_verdict{};  // when the X thread sent its last verdict
};

class KeyEngine {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    std::chrono::milliseconds deadline = kVerdictDeadline;
  };
  // Connects twice, checks XInput 2.2, XTEST and XKB, selects the raw events
  // and starts both threads. `sink` must outlive the engine.
  static core::Result<std::unique_ptr<KeyEngine>> start(const Options& options, KeySink* sink);
  ~KeyEngine();  // releases the grabs and ends both threads
  KeyEngine(const KeyEngine&) = delete;
  KeyEngine& operator=(const KeyEngine&) = delete;

  // The keys that may be swallowed now (virtual key codes); replaces the
  // set before. Any thread; the X thread grabs them on its next turn.
  void set_swallowable(const std::vector<uint16_t>& keycodes);
  // Every key the keymap has a virtual key code for.
  std::vector<uint16_t> all_keycodes();
  // Waits until the X thread holds the grabs last asked for (tests, start).
  bool wait_grabs_applied(std::chrono::milliseconds limit);

  // Posts one key by XTest as the program's own. Any thread.
  core::Status post_key(uint16_t keycode, bool down);
  // Waits until the server has handled every key posted so far.
  core::Status sync();
  // Types text as the program's own keys: with Shift where the layout needs
  // it, and characters the layout lacks through a scratch keycode mapped to
  // them for the moment. Returns once the server has every key (and the
  // scratch mappings are restored).
  core::Status type_text(std::string_view utf8);

  // The layouts (XKB groups) by name, the current one, and selecting one.
  core::Result<std::vector<std::string>> layouts();
  core::Result<uint32_t> current_layout();
  core::Status select_layout(uint32_t group);
  // The text a key gives on a layout with the macOS modifier flags.
  core::Result<std::string> key_text(uint16_t keycode, uint64_t flags, uint32_t group);
  // The same with dead keys, as a layout's translation does them: a dead key
  // gives no text and leaves its keysym in `*dead` (with `no_dead_keys`, its
  // own character instead); the next key composes with it through the XKB
  // compose table, or gives the dead key's character and its own.
  core::Result<std::string> translate_key(uint16_t keycode, uint64_t flags, uint32_t group, uint32_t* dead,
                                          bool no_dead_keys);

  core::Result<bool> caps_lock();
  core::Status set_caps_lock(bool on);

  KeyEngineStats stats() const;

 private:
  struct Impl;
  explicit KeyEngine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon::platform::x11
