// What tether uses of the rest of the program, handed in by the start-up
// wiring (src/lib/wire_tether.cpp) before tether runs: the asynchronous run
// time, the shell's events and the prompt window, and the call points of
// the transports that later parts of tether fill (the LAN side's discovery
// and direct sessions, the relay). Every member is required;
// tether_parts_missing() names the empty ones, which start-up reports at
// ERROR (a test fails on them too).
//
// Set at start-up (and in tests); read from any thread (each call takes a
// copy).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "tether/lan/lan_side.h"

namespace quillon::tether {

// The prompt window "tether-prompt" (called on the prompt's worker thread).
struct PromptWindowOps {
  // Gets or creates the window; whether it is visible, or why it cannot be made.
  std::function<core::Result<bool>()> open;
  // Places it, brings it to the front, shows it and gives it the focus.
  std::function<void()> bring_up;
  std::function<void()> focus;
  // Asks its page to query the prompt again ("tether-prompt" to that window).
  std::function<void()> notify;
  // Closes it when it exists.
  std::function<void()> close;
};

// The overlay windows "tether-indicator" and "tether-transfer", by label
// (called on tether's short-lived indicator threads).
struct OverlayWindowOps {
  // Whether no window with that label exists yet.
  std::function<bool(const std::string& label)> missing;
  // Gets or creates the window and waits until its page is ready.
  std::function<core::Status(const std::string& label)> ensure_ready;
  // Tracks it with the cursor follower (y offset, width, height, order) and
  // shows it as a non-activating overlay.
  std::function<void(const std::string& label, int32_t y_offset, int32_t width, int32_t height, int32_t order)> show;
  // Stops following the pointer and hides it when it exists.
  std::function<void(const std::string& label)> hide;
  // An event to that window only.
  std::function<void(const std::string& label, std::string_view event, const nlohmann::ordered_json& payload)> emit;
  // Logs the window as shown ("indicator shown: ...").
  std::function<void(const std::string& label, bool cold, std::chrono::steady_clock::time_point requested)> shown_note;
};

// The application in front when a push starts.
struct FrontApp {
  int32_t pid = 0;
  std::string bundle_id;
  std::string focused_role;  // the AXRole of its focused element
};

// How the AppleScript tool ran: whether it started, and its exit code (none
// when a signal ended it).
struct ToolRun {
  bool started = false;
  std::optional<int> exit_code;
};

// What the push and the drop use of the desktop.
struct DeskOps {
  // The action-feedback popup: style "ok", "dim" or "fail" (a failure plays
  // the two-note cue too). Returns at once.
  std::function<void(std::string_view style, const std::string& text)> feedback;
  std::function<FrontApp()> front_app;
  // The selected text of the front application (a synthetic copy allowed).
  std::function<core::Result<std::string>()> selected_text;
  // Whether the pasteboard holds a file or an image.
  std::function<bool()> pasteboard_has_file;
  // Hands the focus back to that application.
  std::function<void(int32_t pid)> activate_app;
  // The Finder's selection script through the AppleScript tool: its
  // output when it exits with 0, else an error with `run` telling how it
  // ran.
  std::function<core::Result<std::string>(ToolRun& run)> finder_selection;
  // Types text at the cursor through the expansion pipeline (the drop).
  std::function<core::Status(const std::string& text)> deliver_text;
  // The pointer in pixels, and a left click posted there (a held-back
  // click replayed).
  std::function<std::pair<double, double>()> pointer;
  std::function<void()> replay_click;
  // Another feature takes the left clicks now (a click phase, the image
  // paster, a busy input mode): a press then never starts the drop.
  std::function<bool()> clicks_taken;
};

struct TetherParts {
  // A task on the asynchronous run time's blocking pool (the main task, the
  // relay task); the error when it cannot be queued.
  std::function<core::Status(std::function<void()>)> spawn;
  // Calls `tick` every `period`, for ever, on the run time (the ticker).
  std::function<core::Status(std::chrono::seconds period, std::function<void()> tick)> start_ticker;
  // Whether the application shell runs: events and windows wait for it.
  std::function<bool()> app_running;
  // An event to every window.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit_to_all;
  PromptWindowOps prompt_window;
  // The LAN side (multicast discovery and direct sessions), started with
  // this run's session key pair and the LAN generation it serves.
  std::function<core::Result<LanSide>(const SessionKeysPtr& keys, uint64_t lan_generation)> lan_start;
  // The relay task: runs until the relay generation moves on from the one
  // it was given.
  std::function<void(uint64_t relay_generation)> relay_run;
  // Stops the relay's connection.
  std::function<void()> relay_stop;
  OverlayWindowOps overlay;
  DeskOps desk;
};

void tether_parts_set(TetherParts parts);
TetherParts tether_parts();
// The names of the empty members ("spawn", "prompt_window.open", ...).
std::vector<std::string> tether_parts_missing();

}  // namespace quillon::tether
