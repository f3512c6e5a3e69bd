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
};

void tether_parts_set(TetherParts parts);
TetherParts tether_parts();
// The names of the empty members ("spawn", "prompt_window.open", ...).
std::vector<std::string> tether_parts_missing();

}  // namespace quillon::tether
