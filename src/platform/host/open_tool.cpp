#include "platform/host/open_tool.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/env.h"
#include "core/thread.h"
#include "platform/host/host_threads.h"

namespace quillon::platform::host {
namespace {

struct OpenToolState {
  std::mutex mu;
  std::vector<OpenedRecord> records;
  std::optional<std::string> failure;
};

OpenToolState& state() {
  static OpenToolState* s = new OpenToolState();
  return *s;
}

bool desktop_present() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// xdg-open <target>, output discarded; a thread reaps it so no zombie is left.
void hand_to_desktop(const std::string& target) {
  using Stream = core::ProcessSpec::Stream;
  auto started = core::env().start_process({.argv = {"xdg-open", target}, .out = Stream::Discard, .err = Stream::Discard});
  if (!started) return;  // no desktop opener: the recorded call stands alone
  auto reaped = host_threads().spawn_named("xdg-open-wait", [p = std::shared_ptr<core::Process>(std::move(*started))] {
    (void)p->wait();
  });
  (void)reaped;
}

}  // namespace

core::Status open_tool_start(const std::vector<std::string>& argv) {
  {
    std::lock_guard g(state().mu);
    if (state().failure) return core::err(*state().failure);
    state().records.push_back({"open", argv});
  }
  if (argv.size() == 1 && !argv[0].starts_with("-") && desktop_present()) hand_to_desktop(argv[0]);
  return {};
}

std::vector<OpenedRecord> opened_records() {
  std::lock_guard g(state().mu);
  return state().records;
}

void set_open_tool_failure(std::optional<std::string> error) {
  std::lock_guard g(state().mu);
  state().failure = std::move(error);
}

void reset_open_tool() {
  std::lock_guard g(state().mu);
  state().records.clear();
  state().failure.reset();
}

}  // namespace quillon::platform::host
