// The pairing prompt: the overlay window "tether-prompt" that asks the user
// about a device of the account that waits for an answer (pairing state
// "pending" or "changed"), and shows the device pick of a push instead while
// one waits (a pick takes precedence).
//
// tether_prompt_update recomputes which device the prompt is about (the
// current one stays while it is still a candidate, so the prompt never jumps
// while the user answers; else the first candidate in phone-book order) and
// hands the window work to a short-lived worker thread: bring the window up
// (INFO "pairing prompt for <6 chars>" the first time it shows a device),
// focus it for a pick, ask its page to query again, or close it when there
// is nothing to ask. The page reads its content with tether_prompt_get:
//   null, or {"kind":"pair", deviceFingerprint, label, os, queued, changed}
//   or {"kind":"pick", targets: [{letter, deviceFingerprint, label, os,
//   onLan}], chars, relay, files}
//
// The current device and the pending pick each have their own lock, never
// held together with another. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/thread_group.h"
#include "tether/api/peer.h"

namespace quillon::tether {

// One device offered by a push that waits for its target.
struct PickTarget {
  std::string letter;  // one character, the key that picks it
  std::string device_fingerprint;
  std::string label;
  std::string os;
};

// A push waiting for the user to choose its target.
struct PickRequest {
  enum class Kind : uint8_t { Text, Files };
  Kind kind = Kind::Text;
  std::string text;                // a text push
  std::vector<std::string> files;  // a file push: the paths
  std::vector<PickTarget> targets;
  uint64_t pick_id = 0;
  int32_t front_pid = 0;  // the application in front when the push began (0: unknown)
};

// The peers that need an answer: none unless tether is available and the
// pair registry is loaded; else the phone book's "pending" and "changed"
// peers in its order.
std::vector<Peer> tether_prompt_candidates();
void tether_prompt_update();
// The window work of one update (the worker thread).
void tether_prompt_show(const std::optional<std::string>& device, bool show, bool pick_pending);
// Drops the pending pick and the current device and closes the window.
void tether_prompt_close();
// The PromptView (the body of tether_prompt_get).
nlohmann::ordered_json tether_prompt_view();

// The push side: puts a pick in the slot, or takes it out (none when empty).
void tether_pick_request_put(std::shared_ptr<const PickRequest> request);
std::shared_ptr<const PickRequest> tether_pick_request_take();
// Takes the pick out only while it is still the one with this id.
std::shared_ptr<const PickRequest> tether_pick_request_take_if(uint64_t pick_id);

// A file push's item count: one path shows its file name ("1 item" without
// one), several "<n> items".
std::string tether_files_count_text(const std::vector<std::string>& paths);

// The device the prompt is about now (tests, the status page).
std::optional<std::string> tether_prompt_current();
// The prompt's window workers (waited for at exit and in tests).
core::ThreadGroup& tether_prompt_threads();

}  // namespace quillon::tether
