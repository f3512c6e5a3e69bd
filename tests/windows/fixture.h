// Shared pieces of the window tests: one application shell per test program
// (the loopback server is real, the event loop is not run), a manual clock, a
// main-thread poster that runs work at once, and a recorder of page events.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "shell/app.h"
#include "windows/windows_parts.h"

namespace quillon::testing {

shell::App& test_app();

struct SentEvent {
  std::optional<std::string> target;
  std::string event;
  nlohmann::json payload;
  // The payload's text as sent, members in the order given.
  std::string text = {};
};

// Changes the connected window parts for the scope's lifetime; the parts
// connected before come back at its end.
class PartsChange {
 public:
  explicit PartsChange(const std::function<void(windows::WindowsParts&)>& change);
  ~PartsChange();

 private:
  windows::WindowsParts before_;
};

// Connects itself as the windows' page-event sink; removes itself at the end.
class EventRecorder {
 public:
  EventRecorder();
  ~EventRecorder();
  std::vector<SentEvent> events() const;

 private:
  struct State {
    std::mutex mu;
    std::vector<SentEvent> events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::optional<PartsChange> sink_;
};

// Installs a ManualClock as the process clock for the test's lifetime.
class ManualClockScope {
 public:
  ManualClockScope();
  ~ManualClockScope();
  core::ManualClock& clock() { return *clock_; }

 private:
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
};

}  // namespace quillon::testing
