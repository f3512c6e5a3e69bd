// The hints worker: one thread for the process that walks the front window,
// draws the result and presses or clicks a picked control. Messages arrive
// on one channel with one consumer, so a pick always sees the walk drawn
// before it; only this thread touches the Accessibility elements it keeps.
// A message sent before the worker was started is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "element_hints/hints.h"
#include "element_hints/walk.h"

namespace quillon::element_hints {

struct WalkMessage {
  std::string alphabet;
  uint64_t gen = 0;
  int32_t window = 0;
};
struct PrefetchMessage {
  std::string alphabet;
  int32_t window = 0;
};
struct PickMessage {
  uint32_t index = 0;
  std::array<int32_t, 4> rect{};
  uint8_t mode = 0;
};
struct ClearMessage {};
struct CancelMessage {};
using WorkerMessage = std::variant<WalkMessage, PrefetchMessage, PickMessage, ClearMessage, CancelMessage>;

// Starts the worker once (later calls do nothing); false when its thread
// cannot start.
bool element_hints_worker_start();
void element_hints_worker_send(WorkerMessage message);
// Ends the worker after the messages sent so far (exit, tests).
void element_hints_worker_stop();
// True when the channel is empty and no message is being handled (tests).
bool element_hints_worker_idle();

// The walk's result as drawn items: at most k * k entries (k the alphabet's
// length), labelled in walk order, their frames in screen pixels.
struct BuiltHints {
  std::vector<WalkEntry> entries;
  std::vector<HintMeta> items;
};
BuiltHints build_hint_items(std::vector<WalkEntry> entries, const std::string& alphabet);

// Handles one message on the calling thread (the worker's body; tests).
void element_hints_handle(const WorkerMessage& message);

// The prefetch in-flight mark: set by the request, cleared by the worker.
bool element_hints_prefetch_in_flight();
void element_hints_prefetch_mark();

}  // namespace quillon::element_hints
