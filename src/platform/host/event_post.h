// Host model of event posting (CGEventPost). Posted events are processed one
// at a time, in posting order, on the host's own thread "host-hid": the HID
// state takes the event, the event taps see it (event_tap.h), and an event no
// tap swallowed reaches the focused application (apps.h). Posting never
// waits for that; a poster that must know the outcome waits on its ticket.
//
// Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/host/event.h"
#include "platform/host/event_tap.h"

namespace quillon::platform::host {

// Queues the event; returns its ticket (increasing from 1).
uint64_t event_post(TapLocation location, const EventRef& event);

// The ticket of the newest event queued so far (0 before the first).
uint64_t event_post_last_ticket();

// Waits until every event up to `ticket` has been delivered or swallowed;
// false when that did not happen within `limit` (real time).
bool event_wait_processed(uint64_t ticket,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

// What happened to a processed event.
struct PostedEvent {
  EventRef event;       // as posted
  bool swallowed = false;
};

// Recording of processed events (tests): on, off, and taking what was recorded.
void event_post_record(bool on);
std::vector<PostedEvent> event_post_take_recorded();

}  // namespace quillon::platform::host
