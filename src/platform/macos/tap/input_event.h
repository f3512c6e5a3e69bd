// What the event taps hand to the dispatch worker: a key or button event from
// the active tap (optionally with the slot its callback waits on), a pointer
// move or a scroll from the listen-only tap. Value types; the slot is shared
// by the waiting callback and the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>

#include "core/clock.h"

namespace quillon::platform::macos {

inline constexpr uint8_t kDecisionPass = 0;
inline constexpr uint8_t kDecisionBlock = 1;
inline constexpr uint8_t kDecisionUndecided = 2;
inline constexpr uint8_t kDecisionAbandoned = 4;  // the callback gave up waiting

// Written under mu (and notified); the waiting callback may also read it
// without the lock while it spins for a quick decision.
struct DecisionSlot {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<uint8_t> state{kDecisionUndecided};
};

struct KeyOrButtonEvent {
  bool autorepeat = false;
  uint16_t keycode = 0;
  uint32_t type = 0;     // CoreGraphics event type
  uint64_t flags = 0;    // CoreGraphics flags word
  int64_t button = 0;    // mouse-button-number field
  core::SteadyTime timestamp{};  // when it happened (the host event's); epoch: unknown
  std::shared_ptr<DecisionSlot> slot;
};

struct PointerMoveEvent {
  double x = 0, y = 0;  // global display points
  core::SteadyTime timestamp{};
};

struct ScrollEvent {
  int64_t delta_axis2 = 0;  // horizontal, lines
  int64_t delta_axis1 = 0;  // vertical, lines
  core::SteadyTime timestamp{};
};

using InputEvent = std::variant<KeyOrButtonEvent, PointerMoveEvent, ScrollEvent>;

}  // namespace quillon::platform::macos
