// The input hold: while the system delivers text into the focused field (an
// expansion from the delimiter that fired it until its text is in the field,
// a composed accent, a layer's text), the keys and mouse buttons the person
// presses are held by the active tap instead of reaching the application.
// When the last open hold ends they are replayed in their original order,
// with their own flags, through the tap again, so they walk the whole input
// pipeline as typed keys do: a trigger among them expands, and its delivery
// holds the keys after it in the same way.
//
// A hold is bounded: kInputHoldLimit after it began, or when its delivery
// fails, what is held is released at once (in order) and a WARN line says how
// many inputs and why, never which. A held input is replayed exactly once.
// The replay starts once the host has processed what was posted before the
// last hold ended (the delivery's last step); everything held then is posted
// as one batch, in order, and waited for once. After each replayed batch an
// INFO line gives, per input, how long it was held and how long after that
// moment (or after its own arrival, when later) it reached the application:
// "replayed <n> held input(s); waited <ms, ...> ms; after the delivery <ms,
// ...> ms".
// The system's own input (marked events) is never held. Replayed events carry
// kReplayedEventMarker so that the tap routes them instead of holding them
// again; a hold that begins during the replay stops it: the tap holds the
// rest of the batch again, and it waits for that hold (new person input
// queues behind it, so the order stays).
//
// Deliveries open a hold on any thread (usually the dispatch thread, while
// the key that fired them is routed) and end it from the thread that
// delivers. The replay runs on the thread "input-hold".
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/host/event.h"

namespace quillon::platform::macos {

inline constexpr std::chrono::milliseconds kInputHoldLimit{750};
// Marks replayed events in the high half of the source user-data field.
inline constexpr uint32_t kReplayedEventMarker = 0x514C4E52;

class InputHold {
 public:
  InputHold() = default;  // holds nothing
  // Opens a hold. When the replay thread cannot start, the hold holds
  // nothing (an ERROR line says so) and input passes as before.
  static InputHold begin();

  InputHold(InputHold&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  InputHold& operator=(InputHold&& o) noexcept;
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;
  ~InputHold() { end(); }

  // The delivered text is in the field: the held input is replayed once no
  // other hold is open.
  void end();
  // The delivery failed: the held input is released at once with a WARN
  // line. With `give_back_trigger` (the field was not touched) the key whose
  // routing opened the hold, which the pipeline consumed, is typed back first.
  void fail(bool give_back_trigger);
  bool open() const { return id_ != 0; }

 private:
  explicit InputHold(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

// --- the tap's side (thread "mac-tap") ---

// True when the event is held: a copy is queued and the caller swallows it.
// A replayed event is held only when a hold opened while its batch was on
// its way.
bool input_hold_take(const host::Event& event);
// The number of holds opened so far; read before an event is routed.
uint64_t input_hold_opened();
// After the router swallowed `event`: holds opened while it was routed
// (since `opened_before`) remember it as the key that fired them.
void input_hold_note_fired(uint64_t opened_before, const host::Event& event);
bool event_is_replayed(const host::Event& event);

// --- observation (tests, benchmarks) ---

// Holds open, inputs queued or replaying.
struct InputHoldLoad {
  size_t open = 0;
  size_t held = 0;
};
InputHoldLoad input_hold_load();
// Waits (real time, at most `limit`) until no hold is open and nothing is
// held or replaying; false on time-out.
bool input_hold_wait_idle(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace quillon::platform::macos
