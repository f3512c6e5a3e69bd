#include "fixture.h"

#include <cstdlib>

#include "context/generated_context.h"
#include "platform/macos/main_thread.h"
#include "shell/builder.h"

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

PartsChange::PartsChange(const std::function<void(windows::WindowsParts&)>& change)
    : before_(windows::windows_parts()) {
  auto parts = before_;
  change(parts);
  windows::windows_connect(std::move(parts));
}

PartsChange::~PartsChange() { windows::windows_connect(before_); }

EventRecorder::EventRecorder() {
  auto st = state_;
  sink_.emplace([st](windows::WindowsParts& p) {
    p.page_events = [st](const std::optional<std::string>& target, const std::string& event,
                         const nlohmann::ordered_json& payload) {
      std::lock_guard g(st->mu);
      st->events.push_back(SentEvent{target, event, nlohmann::json(payload), payload.dump()});
    };
  });
}

EventRecorder::~EventRecorder() = default;

std::vector<SentEvent> EventRecorder::events() const {
  std::lock_guard g(state_->mu);
  return state_->events;
}

ManualClockScope::ManualClockScope() { core::set_clock(clock_); }
ManualClockScope::~ManualClockScope() { core::set_clock(nullptr); }

}  // namespace quillon::testing
