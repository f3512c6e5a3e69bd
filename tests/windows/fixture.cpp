#include "fixture.h"

#include <cstdlib>

#include "context/generated_context.h"
#include "platform/macos/main_thread.h"
#include "shell/builder.h"
#include "windows/page_events.h"

namespace quillon::testing {

shell::App& test_app() {
  static shell::App* app = [] {
    // "Show Window" must not open a real browser from a test.
    unsetenv("DISPLAY");
    shell::Builder b;
    auto built = b.build(context::generated_context_build());
    if (!built) abort();
    // Native window calls run at once on the calling thread.
    platform::macos::main_thread_set_poster([](std::function<void()> fn) {
      fn();
      return true;
    });
    return built->release();
  }();
  return *app;
}

EventRecorder::EventRecorder() {
  auto st = state_;
  windows::page_event_sink_install(
      [st](const std::optional<std::string>& target, const std::string& event, const nlohmann::json& payload) {
        std::lock_guard g(st->mu);
        st->events.push_back(SentEvent{target, event, payload});
      });
}

EventRecorder::~EventRecorder() { windows::page_event_sink_install(nullptr); }

std::vector<SentEvent> EventRecorder::events() const {
  std::lock_guard g(state_->mu);
  return state_->events;
}

ManualClockScope::ManualClockScope() { core::set_clock(clock_); }
ManualClockScope::~ManualClockScope() { core::set_clock(nullptr); }

}  // namespace quillon::testing
