// The AI clean-up service's local state ("prettify"): independent slots for
// the capture claim, the capturing flag, the selection-busy flag (shared with
// the interactive text recognition capture), the ticked actions, the hold box
// and its confirmation, the tap of the shortcut, and the armed state, last
// result, grammar undo and highlight feed, which this platform only reads and
// clears (a run on a drawn box ends at once with a failure notice, so no
// operation stores them). Also the operations several places share: the
// claim, the ticked actions, the status the front end polls and the reset
// that runs on demand, at sign-out and at a switch of user.
//
// One PrettifyState is the program's (prettify_state()); tests build their
// own with their own parts. What the state does outside itself (settings,
// sign-in, pops, the "ocr-selection" overlay, the highlight overlays, the
// warm-up, threads) goes through PrettifyParts, handed in by the wiring.
// Any thread: each atomic slot is one value, each other slot has its own
// lock, and no operation holds two slot locks at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/result.h"
#include "platform/macos/tap/key.h"
#include "settings/settings.h"

namespace quillon::prettify {

inline constexpr uint64_t kClaimMs = 60000;
inline constexpr int64_t kArmedSecs = 180;
inline constexpr int64_t kLastResultSecs = 1800;
inline constexpr auto kDimPopMs = std::chrono::milliseconds(1400);

// A box on the desktop, in physical pixels.
struct CaptureRect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool operator==(const CaptureRect&) const = default;
};

struct Finding {
  std::string excerpt, reason;
  std::optional<std::string> confidence;
};

struct LastResult {
  std::vector<Finding> findings;
  std::string source_kind;
  core::SteadyTime stored_at;
};

// The armed inputs of a run; nothing on this platform arms one.
struct ArmedState {
  core::SteadyTime armed_at;
};

struct GrammarUndo {
  core::SteadyTime stamped_at;
};

struct LastResultView {
  std::vector<Finding> findings;
  std::string source_kind;
  uint64_t age_secs = 0;
};

struct PrettifyStatus {
  bool busy = false;
  bool armed = false;
  uint64_t armed_age_secs = 0;
  bool capturing = false;
  std::optional<LastResultView> last;
};
// {"busy","armed","armedAgeSecs","capturing","last"} in that order.
nlohmann::ordered_json prettify_status_json(const PrettifyStatus& s);

// The action-feedback pops the feature shows (action_pops.h kinds).
enum class Toast { PrettifyFailed, NoBox };

// What the state does outside itself. Every member is required; the
// program's are the shell's, the settings store's and the account's
// (src/lib/wire_prettify.cpp).
struct PrettifyParts {
  std::function<bool()> session_verified;
  // The current settings, or an error when they cannot be read.
  std::function<core::Result<std::shared_ptr<const settings::Settings>>()> settings;
  // False before the application has its handle (window work is skipped).
  std::function<bool()> app_available;
  std::function<void(Toast)> toast;
  // The action-feedback pop {label, "dim", "pop", 1.0, 1400 ms}; blocks.
  std::function<void(const std::string& label)> dim_pop;
  // The falling two-note cue; returns at once.
  std::function<void()> cue;
  // Starts the warm-up request on the run time; returns at once.
  std::function<void()> warmup_spawn;
  // Sends "prettify-highlights" {"rects": []} to each monitor's prettify
  // overlay, then hides the four overlays; blocks.
  std::function<void()> highlights_reset;
  // The "ocr-selection" overlay.
  std::function<void()> release_modifiers;  // key-ups for Option, Shift, Control
  std::function<core::Status()> overlay_ensure_ready;
  std::function<void()> overlay_show, overlay_focus, overlay_hide;
  std::function<void(const std::string& event, const nlohmann::ordered_json& payload)> overlay_emit;
  // A short-lived thread; its error when it cannot start.
  std::function<core::Status(std::function<void()>)> spawn;
};
std::vector<std::string> prettify_parts_missing(const PrettifyParts& p);

// The shortcut's tap: 0 idle, 1 tap pending, 2 hold claimed by the check.
enum TapState : uint8_t { kTapIdle = 0, kTapPending = 1, kTapHold = 2 };

class PrettifyState {
 public:
  // `selection_busy` is the flag shared with the text recognition capture.
  PrettifyState(PrettifyParts parts, std::atomic<bool>& selection_busy);
  PrettifyState(const PrettifyState&) = delete;
  PrettifyState& operator=(const PrettifyState&) = delete;

  const PrettifyParts& parts() const { return parts_; }
  // At start-up, before any other call.
  void set_parts(PrettifyParts parts);

  // Milliseconds since this state's start instant (core::clock()).
  uint64_t clock_ms() const;

  bool feature_enabled() const;
  bool arm_ticked_actions();
  struct Actions {
    bool consistency = false, grammar = false;
  };
  Actions armed_actions() const;
  void dim_overlay(const std::string& label);

  bool capture_claim();
  bool capture_is_active() const;
  void capture_reset();

  PrettifyStatus status_snapshot();
  void clear_state();
  void grammarify_undo_clear();

  // The slots the capture and the hold hand-over use.
  std::atomic<bool>& capturing() { return capturing_; }
  std::atomic<bool>& selection_busy() { return selection_busy_; }
  std::atomic<uint64_t>& claim_deadline() { return claim_deadline_; }
  std::atomic<uint8_t>& ticked() { return ticked_; }
  void hold_box_set(std::optional<CaptureRect> box);
  std::optional<CaptureRect> hold_box_take();
  // Raises the confirmation to gen when higher; never lowers it.
  void hold_ack(uint64_t gen);
  uint64_t hold_confirmed() const { return hold_confirmed_.load(); }
  std::atomic<uint64_t>& handover_counter() { return handover_; }
  // Held for the whole of a delayed check and of a hold finish.
  std::mutex& hold_lock() { return hold_mu_; }

  // The shortcut's tap (the key-press handler's row and the router's steps).
  std::atomic<uint64_t>& tap_counter() { return tap_counter_; }
  std::atomic<uint8_t>& tap_state() { return tap_state_; }
  void tap_key_set(std::optional<platform::macos::Key> key);
  std::optional<platform::macos::Key> tap_key() const;
  std::atomic<uint64_t>& tap_time_ms() { return tap_time_ms_; }

  // The slots nothing on this platform fills (their expiry and clearing
  // are still this state's); a test seam for the status rules.
  void armed_put(std::optional<ArmedState> a);
  void last_result_put(std::optional<LastResult> r);
  void grammar_undo_put(std::optional<GrammarUndo> u);
  // The highlight feed: open until cleared, then closed.
  void highlight_feed_open(std::function<void()> sender_dropped);
  bool highlight_feed_closed() const;

 private:
  core::Result<std::shared_ptr<const settings::Settings>> settings() const;

  PrettifyParts parts_;
  const core::SteadyTime start_;
  std::atomic<uint64_t> claim_deadline_{0};
  std::atomic<bool> capturing_{false};
  std::atomic<bool>& selection_busy_;
  std::atomic<uint8_t> ticked_{0};
  std::mutex box_mu_;
  std::optional<CaptureRect> hold_box_;
  std::atomic<uint64_t> hold_confirmed_{0};
  std::atomic<uint64_t> handover_{0};
  std::mutex hold_mu_;
  std::atomic<uint64_t> tap_counter_{0};
  std::atomic<uint8_t> tap_state_{kTapIdle};
  mutable std::mutex tap_key_mu_;
  std::optional<platform::macos::Key> tap_key_;
  std::atomic<uint64_t> tap_time_ms_{0};
  std::mutex armed_mu_;
  std::optional<ArmedState> armed_;
  std::mutex last_mu_;
  std::optional<LastResult> last_;
  std::mutex undo_mu_;
  std::optional<GrammarUndo> undo_;
  mutable std::mutex feed_mu_;
  std::function<void()> feed_;  // dropping the sender ends the worker
  bool feed_closed_ = false;
};

// The program's state (its parts come from the wiring; before that, none).
PrettifyState& prettify_state();
// The wiring's hand-over of the program's parts.
void prettify_connect(PrettifyParts parts);
// The program's required parts that are still empty.
std::vector<std::string> prettify_wiring_missing();

}  // namespace quillon::prettify
