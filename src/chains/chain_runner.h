// The chain runner: runs one chain at a time on a thread of its own, step by
// step, with the "chain-indicator" window at the pointer, a "chain-status"
// event per step and at the end, and a short tone sequence for the outcome.
//
// chain_start refuses silently without a verified sign-in or with
// `chainsEnabled` off; it refuses with a WARN line while a command layer is
// active, for an unknown id (before the running check), for a chain without
// steps and while another chain runs. Otherwise it claims the running flag,
// raises the generation and starts the run thread; a thread that cannot
// start clears the flag again and logs the error. A run stops at its next
// check once the generation moves on (chain_request_abort): between steps
// and at once inside a wait. chain_stop, for the account's sign-out and user
// switch, also waits for the run to end.
//
// A chain that types text through the pasteboard (TypeText without a
// ClipboardSet) gets the pasteboard back 100 ms after its last step, or an
// empty one after a secret text when it could not be kept. A secret text
// never reaches a log line, an event or the indicator.
//
// What the runner uses outside its module arrives through ChainParts,
// connected by the wiring (src/lib/wire_chains.cpp); every member is
// required. Tests connect recording parts. Any thread; the run and its
// delayed indicator hide run on threads of chain_threads().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "chains/chain_record.h"
#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::chains {

inline constexpr uint64_t kMaxWaitMs = 120000;
inline constexpr uint64_t kIndicatorHideDelayMs = 950;
inline constexpr uint64_t kPasteboardRestoreDelayMs = 100;
inline constexpr uint64_t kOcrClickPauseMs = 150;
// How long chain_stop waits for a run to end.
inline constexpr uint64_t kStopWaitMs = 5000;
inline constexpr const char* kAbortedMarker = "__aborted__";
inline constexpr const char* kAbortedMessage = "Aborted by user input";
inline constexpr const char* kTypeTextFailed =
    "TypeText: injection failed (wrong control focused or clipboard write failed)";

// Where a screen text was found (display points).
struct ScreenMatch {
  double x = 0, y = 0, width = 0, height = 0;
};

struct ChainParts {
  // Madness, highlight or power-user navigation active.
  std::function<bool()> command_layer_active;
  // Gets or creates "chain-indicator", has the cursor follower track it,
  // shows it on top and click-through; the error when the window cannot be
  // had.
  std::function<core::Status()> indicator_show;
  // Untracks and hides the indicator.
  std::function<void()> indicator_hide;
  // "chain-status" to every window.
  std::function<void(const nlohmann::ordered_json& payload)> emit_status;
  std::function<void(std::string_view notes)> notes_play;
  // Reads every pasteboard item; the returned call writes them back. None
  // when the pasteboard could not be read.
  std::function<std::optional<std::function<void()>>()> pasteboard_keep;
  std::function<core::Status(std::string_view text)> clipboard_set_text;
  // Pastes the text into the focused control (concealed when secret); true
  // when the paste went out.
  std::function<bool(std::string_view text, bool secret)> paste_text;
  // Waits for the query on screen (aborted with kAbortedMarker once the
  // generation moves on).
  std::function<core::Result<ScreenMatch>(std::string_view query, uint64_t timeout_ms, uint32_t occurrence,
                                          bool exact, uint64_t generation)>
      ocr_wait;
  // A synthetic click of the kind ("left", "right", "middle", "double") at
  // the point.
  std::function<void(double x, double y, const std::string& kind)> pointer_click;
  // Look-ups: true when found, an error text when the store failed.
  std::function<core::Result<bool>(const std::string& id)> quicklaunch_exists;
  std::function<core::Result<bool>(const std::string& id)> workspace_exists;
  std::function<core::Result<bool>(const std::string& id)> monitor_profile_exists;
  std::function<core::Status(const std::string& id)> focus_profile_activate;
  // Starts the run thread; the group's spawn unless a test hands its own.
  std::function<core::Status(std::function<void()> body)> spawn;
};

void chains_connect(ChainParts parts);
ChainParts chain_parts();
std::vector<std::string> chain_parts_missing();

core::ThreadGroup& chain_threads();

void chain_start(const std::string& id);
// True when a run was going and the request was taken; never waits.
bool chain_request_abort(std::string_view reason);
// Aborts a running chain and waits (at most kStopWaitMs on core::clock())
// until its run has ended, so nothing of it acts afterwards; false (logged
// at ERROR) when it did not end in time. Never from the run's own thread.
bool chain_stop(std::string_view reason);
// Sleeps on core::clock(); false as soon as the generation differs from the
// given one (an abort wakes it at once).
bool chain_sleep_abortable(uint64_t ms, uint64_t generation);

// Row 19 of the global shortcuts: the first chain whose shortcut matches the
// press (`matches` tells), while `chainsEnabled` is on; its id.
std::optional<std::string> chain_for_shortcut(const std::function<bool(const std::string& shortcut)>& matches);

}  // namespace quillon::chains
