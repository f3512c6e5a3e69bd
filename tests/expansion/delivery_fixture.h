// A desktop for delivery tests: a session log of the test's own, a manual
// clock, the host's pasteboard holding "the user's" contents, and a
// simulated editor whose focused field receives the Backspaces, pastes,
// typed text and arrow keys the pipelines post. A pipeline runs on a worker
// while the test moves the clock on only after the host has delivered every
// posted event, so no delay runs in real time.
#pragma once

#include <gtest/gtest.h>

#include "indicators/indicators.h"

#include <algorithm>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../platform_macos/desktop_session_log.h"
#include "core/clock.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/pasteboard.h"
#include "platform/macos/inject/synthetic_input.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "expansion/delivery/delivery_worker.h"
#include "expansion/delivery/pasteboard_restore.h"

namespace quillon::expansion::delivery_testing {

namespace host = platform::host;
using std::chrono::milliseconds;

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_clock(clock_);
    host::apps_reset();
    host::keyboard_layout_select(host::kLayoutUS);
    pb().reset();
    host::events_fail_creation(false);
    clipboard_restore_reset_for_testing();
    indicators::tab_eol_state().escape_active.store(false);
    indicators::tab_eol_state().escape_steps.store(0);
    platform::macos::inject_force_inactive();
  }
  void TearDown() override {
    host::events_fail_creation(false);
    pb().set_faults({});
    run_out_delivery_threads();
    core::set_clock(nullptr);
    pb().reset();
    host::apps_reset();
  }

  static host::Pasteboard& pb() { return host::general_pasteboard_host(); }
  static void host_barrier() { host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr)); }

  int32_t launch(std::string text) {
    auto pid = host::apps_launch(host::AppLaunch("com.example.editor", "Editor", std::move(text)));
    EXPECT_TRUE(pid.ok());
    pid_ = pid.ok() ? *pid : 0;
    return pid_;
  }
  std::string field_text() {
    host_barrier();
    auto app = host::apps_by_pid(pid_);
    return app ? app->text : "";
  }
  std::pair<size_t, size_t> selection() {
    host_barrier();
    auto app = host::apps_by_pid(pid_);
    return app ? std::pair{app->selection_start, app->selection_end} : std::pair<size_t, size_t>{};
  }

  // The user's pasteboard: rich text with a private type beside it.
  static std::vector<host::HostPasteboardItem> users_items() {
    host::HostPasteboardItem a = host::html_item("<i>mine</i>", "mine");
    a.set("com.example.private", host::Bytes{1, 2, 3});
    return {a, host::text_item("second item")};
  }
  static std::string pasteboard_text() { return pb().string_for_type(host::uti::kPlainText).value_or(""); }

  // Runs fn on a worker, moving the clock on only while that worker sleeps
  // on it (restore and watch threads of earlier expansions must not make the
  // clock run ahead while the worker is busy).
  template <typename F>
  auto drive(F fn) {
    std::promise<std::thread::id> started;
    auto worker_id = started.get_future();
    auto fut = std::async(std::launch::async, [&started, fn] {
      started.set_value(std::this_thread::get_id());
      return fn();
    });
    const std::thread::id worker = worker_id.get();
    while (fut.wait_for(milliseconds(0)) != std::future_status::ready) {
      if (!clock_->await_thread_waiting(worker, milliseconds(20))) continue;
      host_barrier();
      clock_->advance(milliseconds(5));
    }
    return fut.get();
  }
  // Runs the restore and watch threads out: the clock moves on only while
  // every one of them sleeps on it.
  void run_out_delivery_threads() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!delivery_worker().idle() && std::chrono::steady_clock::now() < give_up) {
      host_barrier();
      auto busy = delivery_worker().busy();
      bool all_asleep = !busy.empty() && std::all_of(busy.begin(), busy.end(), [&](auto id) {
        return id != std::thread::id() && clock_->sleeping(id);
      });
      if (all_asleep) clock_->advance(milliseconds(5));
      else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(delivery_worker().idle());
    delivery_worker().wait_idle();
  }
  // Moves the clock on in 5 ms steps, letting woken threads run.
  void advance(milliseconds total) {
    for (auto t = milliseconds(0); t < total; t += milliseconds(5)) {
      host_barrier();
      clock_->advance(milliseconds(5));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    host_barrier();
  }
  // Moves the clock on in 5 ms steps until done() holds (at most 5 s of real
  // time): a restore or watch thread may start sleeping on the clock only
  // after an earlier advance, so its deadline lies beyond it.
  bool advance_until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      host_barrier();
      if (done()) return true;
      clock_->advance(milliseconds(5));
      std::this_thread::sleep_for(milliseconds(5));
    }
    return done();
  }
  bool log_has(const std::string& text) const { return log_.text().find(text) != std::string::npos; }

  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  int32_t pid_ = 0;
};

}  // namespace quillon::expansion::delivery_testing
