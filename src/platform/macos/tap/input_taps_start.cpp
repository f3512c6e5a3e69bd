#include "platform/macos/tap/input_taps_start.h"

#include <mutex>
#include <vector>

#include "app/logger.h"
#include "core/thread.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/tap_channel.h"
#include "platform/macos/tap/tap_state.h"

namespace quillon::platform::macos {

namespace {

struct Waiters {
  std::mutex mu;
  bool started = false;  // under mu
  std::vector<std::function<void()>> pending;
};

Waiters& waiters() {
  static auto* w = new Waiters;
  return *w;
}

}  // namespace

void input_taps_when_installed(std::function<void()> fn) {
  {
    std::lock_guard g(waiters().mu);
    if (waiters().started && !tap_state().taps_installed.load()) {
      waiters().pending.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

void input_taps_installed_notify() {
  std::vector<std::function<void()>> run;
  {
    std::lock_guard g(waiters().mu);
    run.swap(waiters().pending);
  }
  for (auto& fn : run) fn();
}

void input_taps_start(shell::App* app, HookRouter router) {
  {
    std::lock_guard g(waiters().mu);
    if (waiters().started) return;
    waiters().started = true;
  }

  hook_app_handle().set(app);
  if (!post_to_main_thread(keyboard_layout_tracking_start)) {
    app::session_log_line(app::LogLevel::Error, "mac/tap",
                          "could not schedule layout load on the main thread: no main-thread poster");
  }

  auto channel = tap_event_channel();
  auto receiver = std::make_shared<TapReceiver>(std::move(channel.second));
  auto worker = core::spawn_detached("mac-tap-dispatch", [receiver, router = std::move(router)] {
    tap_dispatch_worker(std::move(*receiver), router);
  });
  if (worker.ok()) {
    tap_event_sender().set(std::move(channel.first));
  } else {
    app::session_log_line(app::LogLevel::Error, "mac/tap",
                          "dispatch worker spawn failed — input passes undispatched: " + worker.error());
  }

  auto taps = core::spawn_detached("mac-tap", [] { tap_thread_main(); });
  if (!taps.ok()) {
    app::session_log_line(app::LogLevel::Error, "mac/tap", "tap thread spawn failed: " + taps.error());
  }
}

}  // namespace quillon::platform::macos
