#include "harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/logger.h"
#include "app/session_log_off_path.h"
#include "core/thread.h"
#include "platform/host/event_post.h"
#include "platform/macos/tap/dispatch_worker.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/pipeline_parts.h"
#include "platform/macos/tap/tap_channel.h"
#include "platform/macos/tap/tap_state.h"
#include "support/data_root.h"
#include "support/temp_dir.h"

namespace harness {

using namespace quillon;
using namespace quillon::platform::macos;

namespace {

struct State {
  std::mutex mu;
  std::function<bool(const HookEvent&)> router;
  std::vector<Routed> routed;
  std::vector<std::string> emitted;
  std::vector<bool> ignore_calls;
};

State& state() {
  static auto* s = new State;
  return *s;
}

bool route(const HookEvent& e) {
  std::function<bool(const HookEvent&)> r;
  {
    std::lock_guard g(state().mu);
    state().routed.push_back({e, key_event_is_autorepeat().load()});
    r = state().router;
  }
  return r ? r(e) : false;
}

quillon::testing::TempDir* g_log_dir = nullptr;

// A session log for lines written while no test has opened its own.
void init_log() {
  if (app::session_log_path()) return;
  static quillon::testing::TempDir dir;  // removed when the process ends
  g_log_dir = &dir;
  quillon::testing::TestDataRoot root(dir.path());  // the log stays where it was opened
  app::session_log_init();
  app::log_set_min_level(app::LogLevel::Info);
}

}  // namespace

void ensure_pipeline() {
  init_log();
  static std::once_flag once;
  std::call_once(once, [] {
    PipelineParts parts;
    parts.emit_to_window = [](std::string_view label, std::string_view event, const nlohmann::json& payload) {
      std::lock_guard g(state().mu);
      state().emitted.push_back(std::string(label) + " " + std::string(event) + " " + payload.dump());
    };
    parts.popup_ignore_mouse_set = [](bool v) {
      std::lock_guard g(state().mu);
      state().ignore_calls.push_back(v);
    };
    pipeline_connect(std::move(parts));
    keyboard_layout_tracking_start();
    auto [tx, rx] = tap_event_channel();
    auto worker = core::spawn_detached("mac-tap-dispatch",
                                       [rx = std::make_shared<TapReceiver>(std::move(rx))]() mutable {
                                         tap_dispatch_worker(std::move(*rx), route);
                                       });
    ASSERT_TRUE(worker.ok());
    tap_event_sender().set(std::move(tx));
    // The tests have no shell; the handle's value is not read by the taps.
    hook_app_handle().set(nullptr);
    ASSERT_TRUE(core::spawn_detached("mac-tap", [] { tap_thread_main(); }).ok());
    while (!tap_state().taps_installed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

void set_router(std::function<bool(const HookEvent&)> router) {
  std::lock_guard g(state().mu);
  state().router = std::move(router);
}

std::vector<Routed> routed() {
  std::lock_guard g(state().mu);
  return state().routed;
}

void worker_barrier() {
  auto slot = std::make_shared<DecisionSlot>();
  KeyOrButtonEvent probe;
  probe.type = 0;  // not routed; the worker only answers it
  probe.slot = slot;
  ASSERT_TRUE(tap_event_sender().get()->send(InputEvent(std::move(probe))));
  std::unique_lock lk(slot->mu);
  slot->cv.wait(lk, [&] { return slot->state != kDecisionUndecided; });
}

void host_barrier() {
  quillon::platform::host::event_wait_processed(
      quillon::platform::host::event_post(quillon::platform::host::TapLocation::HID, nullptr));
}

void clear_routed() {
  host_barrier();
  worker_barrier();
  std::lock_guard g(state().mu);
  state().routed.clear();
  state().emitted.clear();
  state().ignore_calls.clear();
  state().router = nullptr;
}

std::vector<std::string> emitted() {
  std::lock_guard g(state().mu);
  return state().emitted;
}

std::vector<bool> popup_ignore_mouse_calls() {
  std::lock_guard g(state().mu);
  return state().ignore_calls;
}

std::string log_text() {
  init_log();
  app::session_log_flush();  // the lines handed to the log's writer too
  auto path = app::session_log_path();
  return path ? quillon::testing::read_file(*path) : std::string();
}

size_t log_count(std::string_view needle) {
  std::string text = log_text();
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

bool log_wait(std::string_view needle, size_t n) {
  for (int i = 0; i < 5000; ++i) {
    if (log_count(needle) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void child_exit(bool ok) {
  if (g_log_dir) {
    std::error_code ec;
    std::filesystem::remove_all(g_log_dir->path(), ec);
  }
  std::_Exit(ok ? 0 : 1);
}

std::string describe(const HookEvent& e) {
  return std::visit(
      [&](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, KeyPress>) return "press " + key_debug_text(k.key);
        else if constexpr (std::is_same_v<T, KeyRelease>) return "release " + key_debug_text(k.key);
        else if constexpr (std::is_same_v<T, ButtonPress>) return "button-press " + std::to_string(k.button.kind);
        else if constexpr (std::is_same_v<T, ButtonRelease>) return "button-release " + std::to_string(k.button.kind);
        else if constexpr (std::is_same_v<T, MouseMove>) return "move " + std::to_string(int(k.x)) + "," + std::to_string(int(k.y));
        else return "wheel " + std::to_string(k.delta_x) + "," + std::to_string(k.delta_y);
      },
      e.kind);
}

}  // namespace harness
