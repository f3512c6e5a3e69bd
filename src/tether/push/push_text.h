// The pieces of a text push that decide without touching the network: the
// letters a pick offers, the label a feedback shows, the limits, and the
// report of a relayed push (its log line and the feedback the user sees).
// Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logger.h"
#include "tether/prompt/prompt.h"

namespace quillon::tether {

// A Text message (type byte and text) fits one Noise transport message.
inline constexpr size_t kPushTextMax = 65518;

// The label a feedback shows: "device" when it has no non-blank character.
std::string tether_display_label(std::string_view label);

// Letters for the offered targets, in order: the first ASCII letter of the
// label (upper case) not yet given, else the first free letter from A to Z,
// else "?".
void tether_pick_letters(std::vector<PickTarget>& targets);

// The outcome of a relayed send.
enum class RelaySendKind : uint8_t { Ok, RelayOff, TooLarge, PeerOffline, DeviceChanged, RateLimited, Failed };
struct RelaySendOutcome {
  RelaySendKind kind = RelaySendKind::Ok;
  std::string error;  // Failed: what went wrong
};

// What a push reports: one optional log line and one feedback.
struct PushReport {
  std::optional<app::LogLevel> level;
  std::string log_line;
  std::string style;  // "ok", "fail" or "dim"
  std::string feedback;
};

// The report of a relayed push to the device `device_id` labelled `label`,
// of `bytes` bytes and `chars` characters.
PushReport relay_push_report(const RelaySendOutcome& outcome, std::string_view device_id, std::string_view label,
                             size_t bytes, size_t chars);

// A backend answer's error code mapped onto the send outcome ("PEER_OFFLINE",
// "RATE_LIMITED", "TOO_LARGE"; any other is Failed with `text`).
RelaySendOutcome relay_send_outcome_for_code(std::string_view code, std::string text);

}  // namespace quillon::tether
