// The event taps' callbacks and the tap thread: marked events, autorepeat, the
// 200 ms decision limit and asynchronous mode, re-enabling, Secure Input, and
// what happens before start-up has finished or when a tap cannot be created.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/clock.h"
#include "core/thread.h"
#include "desktop_session_log.h"
#include "harness.h"
#include "platform/host/event.h"
#include "platform/host/permissions.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/tap/input_taps_start.h"
#include "platform/macos/tap/dispatch_worker.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/pressed_modifier_keys.h"
#include "platform/macos/tap/tap_channel.h"
#include "platform/macos/tap/tap_state.h"
#include "tap_thread_state.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

host::EventRef key_event(uint16_t code, bool down, bool autorepeat = false, bool marked = false) {
  auto e = host::event_create_keyboard(nullptr, code, down);
  if (autorepeat) e->set_integer_field(host::kFieldKeyboardAutorepeat, 1);
  if (marked) e->set_integer_field(host::kFieldSourceUserData, int64_t(uint64_t{kSyntheticEventMarker} << 32 | 7));
  return e;
}

bool is_press_of(const HookEvent& e, Key k) {
  auto* p = std::get_if<KeyPress>(&e.kind);
  return p && p->key == k;
}

class Taps : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;  // this test's own session log
  void SetUp() override {
    harness::ensure_pipeline();
    harness::clear_routed();
  }
  void TearDown() override {
    core::set_clock(nullptr);
    harness::clear_routed();
  }
};

TEST_F(Taps, MarkedEventsPassBothTapsUnexamined) {
  auto key = key_event(0, true, false, true);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, key, nullptr), key);
  auto move = host::event_create_mouse(nullptr, host::kEventMouseMoved, {5, 5}, 0);
  move->set_integer_field(host::kFieldSourceUserData, int64_t(uint64_t{kSyntheticEventMarker} << 32));
  EXPECT_EQ(tap_listen_only_callback(nullptr, host::kEventMouseMoved, move, nullptr), move);
  // The same events unmarked do reach the worker.
  auto plain = key_event(0, true);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, plain, nullptr), plain);
  harness::worker_barrier();
  auto r = harness::routed();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(is_press_of(r[0].event, Key::KeyA));
  // A marked key that the router would block still passes.
  harness::set_router([](const HookEvent&) { return true; });
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, key, nullptr), key);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, plain, nullptr), nullptr);
}

TEST_F(Taps, AutorepeatOnlyForKeyDowns) {
  auto down = key_event(0, true, true);
  auto up = key_event(0, false, true);
  auto plain = key_event(1, true, false);
  for (auto& [type, e] : {std::pair{host::kEventKeyDown, down}, std::pair{host::kEventKeyUp, up},
                          std::pair{host::kEventKeyDown, plain}}) {
    EXPECT_EQ(tap_dispatch_with_timeout(nullptr, type, e, nullptr), e);
  }
  harness::worker_barrier();
  auto r = harness::routed();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(r[0].autorepeat);
  EXPECT_FALSE(r[1].autorepeat);
  EXPECT_FALSE(r[2].autorepeat);
  EXPECT_FALSE(key_event_is_autorepeat().load());
  // Types outside the active mask pass without a record.
  auto other = host::event_create_mouse(nullptr, host::kEventMouseMoved, {1, 1}, 0);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventMouseMoved, other, nullptr), other);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, nullptr, nullptr), nullptr);
}

// The worker looks for the next event briefly, then sleeps: a key that finds
// it asleep is decided all the same (not passed on the time limit), and a
// burst of moves that do not wait, followed by a key, is routed in order.
TEST_F(Taps, EventsFindingTheWorkerAsleepAreRoutedInOrderAndDecided) {
  pid_t worker = tap_thread_state::thread_named("mac-tap-dispatch");
  ASSERT_NE(worker, 0);
  pressed_modifier_keys().store(0);
  harness::set_router([](const HookEvent& e) { return is_press_of(e, Key::KeyB); });
  uint64_t timeouts = tap_state().tap_timeout_total.load();
  std::vector<std::string> expected{"press KeyB"};
  ASSERT_TRUE(tap_thread_state::wait_until_asleep(worker));
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, key_event(11, true), nullptr), nullptr);

  ASSERT_TRUE(tap_thread_state::wait_until_asleep(worker));
  for (int i = 0; i < 200; ++i) {
    auto move = host::event_create_mouse(nullptr, host::kEventMouseMoved, {double(i), 1}, 0);
    EXPECT_EQ(tap_listen_only_callback(nullptr, host::kEventMouseMoved, move, nullptr), move);
    expected.push_back("move " + std::to_string(i) + ",1");
  }
  auto a = key_event(0, true);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, a, nullptr), a);
  expected.push_back("press KeyA");
  harness::worker_barrier();
  std::vector<std::string> routed;
  for (auto& r : harness::routed()) routed.push_back(harness::describe(r.event));
  EXPECT_EQ(routed, expected);
  EXPECT_EQ(tap_state().tap_timeout_total.load(), timeouts);
}

// The router learns when each key, click, move and scroll happened (the
// event's own time stamp), which on a busy machine lies before its routing;
// the modifier presses brought in line from an event's flags share its time.
TEST_F(Taps, RoutedEventsCarryWhenTheyHappened) {
  using std::chrono::seconds;
  pressed_modifier_keys().store(0);
  auto stamped = [](host::EventRef e, int s) {
    e->set_timestamp(core::SteadyTime{} + seconds(s));
    return e;
  };
  auto shift_a = stamped(key_event(0, true), 5);
  shift_a->set_flags(0x20000);
  (void)tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, shift_a, nullptr);
  (void)tap_dispatch_with_timeout(nullptr, host::kEventKeyUp, stamped(key_event(0, false), 6), nullptr);
  auto click = stamped(host::event_create_mouse(nullptr, host::kEventLeftMouseDown, {3, 4}, 0), 7);
  (void)tap_dispatch_with_timeout(nullptr, host::kEventLeftMouseDown, click, nullptr);
  auto move = stamped(host::event_create_mouse(nullptr, host::kEventMouseMoved, {5, 6}, 0), 8);
  (void)tap_listen_only_callback(nullptr, host::kEventMouseMoved, move, nullptr);
  auto wheel = stamped(host::event_create_scroll_wheel(nullptr, host::ScrollUnit::Line, 1, 0), 9);
  (void)tap_listen_only_callback(nullptr, host::kEventScrollWheel, wheel, nullptr);
  harness::worker_barrier();
  std::vector<std::pair<std::string, int64_t>> got;
  for (auto& r : harness::routed())
    got.emplace_back(harness::describe(r.event),
                     std::chrono::duration_cast<seconds>(r.event.happened.time_since_epoch()).count());
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[0].second, 5) << got[0].first;  // the Shift press the flags brought
  EXPECT_EQ(got[1], std::make_pair(std::string("press KeyA"), int64_t{5}));
  // The release without Shift's flag lets Shift go first, at its own time.
  EXPECT_EQ(got[2].second, 6) << got[2].first;
  EXPECT_EQ(got[3], std::make_pair(std::string("release KeyA"), int64_t{6}));
  EXPECT_EQ(got[4].second, 7) << got[4].first;
  EXPECT_EQ(got.back().second, 9) << got.back().first;
  EXPECT_EQ(got[got.size() - 2].second, 8) << got[got.size() - 2].first;
}

// Calls the active callback on its own thread, as the tap thread would.
std::future<host::EventRef> dispatch_async(host::EventRef e, uint32_t type) {
  return std::async(std::launch::async, [e, type] { return tap_dispatch_with_timeout(nullptr, type, e, nullptr); });
}

bool advance_until_ready(core::ManualClock& clock, std::future<host::EventRef>& f) {
  for (int i = 0; i < 1000; ++i) {
    if (f.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready) return true;
    clock.advance(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(Taps, StalledWorkerLetsTheEventPassAndSwitchesToAsynchronousMode) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  std::atomic<bool> entered{false}, release{false};
  harness::set_router([&](const HookEvent& e) {
    if (is_press_of(e, Key::KeyA)) {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    }
    return is_press_of(e, Key::KeyB);
  });
  const char* warn_line = "dispatch timeout: event type 10 undecided after 200 ms — passed through (total ";
  size_t warns = harness::log_count(warn_line);
  const char* caught_line = "dispatch caught up: timed-out event type 10 finished after ";
  const char* passed_line = "; 2 later event(s) passed undecided meanwhile";
  size_t caught = harness::log_count(caught_line), passed = harness::log_count(passed_line);
  auto& st = tap_state();
  uint64_t timeouts = st.tap_timeout_total.load();

  auto stalled = key_event(0, true);
  auto f = dispatch_async(stalled, host::kEventKeyDown);
  while (!entered) std::this_thread::yield();
  ASSERT_TRUE(advance_until_ready(*clock, f));
  EXPECT_EQ(f.get(), stalled);  // passed although the router will block it
  EXPECT_EQ(harness::log_count(warn_line), warns + 1);
  EXPECT_EQ(harness::log_count(std::string(warn_line) + std::to_string(timeouts + 1) + ")"), 1u);
  EXPECT_EQ(st.tap_async_depth.load(), 1u);

  // Following events pass at once: the clock does not move, yet they return.
  auto next = key_event(11, true);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, next, nullptr), next);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, key_event(11, false), nullptr) != nullptr, true);
  EXPECT_EQ(st.tap_async_passed.load(), 2u);
  EXPECT_EQ(harness::log_count(warn_line), warns + 1);

  release = true;
  harness::worker_barrier();
  EXPECT_EQ(st.tap_async_depth.load(), 0u);
  EXPECT_EQ(st.tap_async_passed.load(), 0u);
  EXPECT_EQ(harness::log_count(caught_line), caught + 1);
  EXPECT_EQ(harness::log_count(passed_line), passed + 1);
  EXPECT_GE(harness::log_count("slow dispatch: event type 10 took "), 1u);

  // Synchronous again: the router's block is honoured.
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, key_event(11, true), nullptr), nullptr);
}

TEST_F(Taps, TwoTimeoutsNeedBothEventsFinishedBeforeSynchronousModeReturns) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  std::atomic<int> entered{0};
  std::atomic<bool> release_a{false}, release_s{false};
  harness::set_router([&](const HookEvent& e) {
    if (is_press_of(e, Key::KeyA)) {
      ++entered;
      while (!release_a) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (is_press_of(e, Key::KeyS)) {
      ++entered;
      while (!release_s) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  });
  size_t caught_up = harness::log_count("dispatch caught up: ");
  auto f1 = dispatch_async(key_event(0, true), host::kEventKeyDown);
  while (entered < 1) std::this_thread::yield();
  auto f2 = dispatch_async(key_event(1, true), host::kEventKeyDown);
  // The second callback waits too (it started in synchronous mode).
  ASSERT_TRUE(advance_until_ready(*clock, f1));
  ASSERT_TRUE(advance_until_ready(*clock, f2));
  EXPECT_EQ(tap_state().tap_async_depth.load(), 2u);

  release_a = true;
  while (entered < 2) std::this_thread::yield();  // the worker finished the first one
  EXPECT_EQ(tap_state().tap_async_depth.load(), 1u);
  EXPECT_EQ(harness::log_count("dispatch caught up: "), caught_up);
  release_s = true;
  harness::worker_barrier();
  EXPECT_EQ(tap_state().tap_async_depth.load(), 0u);
  EXPECT_EQ(harness::log_count("dispatch caught up: timed-out event type 10 finished after "), caught_up + 1);
}

TEST_F(Taps, DisabledNotificationsAndTheHealthCheckReenable) {
  auto& st = tap_state();
  uint64_t total = st.tap_reenable_total.load();
  auto note = std::make_shared<host::Event>();
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventTapDisabledByTimeout, note, nullptr), note);
  EXPECT_EQ(harness::log_count("tap disabled by timeout — re-enabled (total " + std::to_string(total + 1) + ")"), 1u);
  EXPECT_EQ(tap_listen_only_callback(nullptr, host::kEventTapDisabledByUserInput, note, nullptr), note);
  EXPECT_EQ(harness::log_count("tap disabled by user input — re-enabled (total " + std::to_string(total + 2) + ")"), 1u);

  auto active = *st.active_tap.get();
  host::event_tap_enable(active, false);
  EXPECT_TRUE(harness::log_wait("tap found disabled by the health check — re-enabled (total " + std::to_string(total + 3) + ")", 1));
  EXPECT_TRUE(host::event_tap_is_enabled(active));
}

TEST_F(Taps, SecureInputChangesAreLogged) {
  size_t enabled = harness::log_count("Secure Input ENABLED — the keyboard tap is blind until it is released");
  size_t released = harness::log_count("Secure Input released — keyboard tap sees keys again");
  host::permissions_host().set_secure_input(true);
  EXPECT_TRUE(harness::log_wait("Secure Input ENABLED — the keyboard tap is blind until it is released", enabled + 1));
  host::permissions_host().set_secure_input(false);
  EXPECT_TRUE(harness::log_wait("Secure Input released — keyboard tap sees keys again", released + 1));
}

// The following run in a fresh process each (the process-wide cells they
// depend on are filled only once per process).
class FreshProcess : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Child bodies: each ends the process with 0 when everything held.
[[noreturn]] void events_before_start_up_child() {
  auto channel = tap_event_channel();
  TapSender tx = channel.first;
  std::atomic<int> routes{0};
  std::thread worker([&routes, r = std::move(channel.second)]() mutable {
    tap_dispatch_worker(std::move(r), [&routes](const HookEvent&) {
      ++routes;
      return true;
    });
  });
  worker.detach();
  auto slot = std::make_shared<DecisionSlot>();
  KeyOrButtonEvent ev;
  ev.type = 10;
  ev.slot = slot;
  tx.send(InputEvent(std::move(ev)));
  {
    std::unique_lock lk(slot->mu);
    slot->cv.wait(lk, [&] { return slot->state != kDecisionUndecided; });
  }
  bool ok = slot->state == kDecisionPass && routes == 0;
  // Before the handle is filled the callback passes without sending.
  tap_event_sender().set(tx);
  auto e = host::event_create_keyboard(nullptr, 0, true);
  ok = ok && tap_dispatch_with_timeout(nullptr, 10, e, nullptr) == e;
  harness::child_exit(ok);
}

[[noreturn]] void listen_only_failure_child() {
  harness::log_count("");  // opens the session log
  host::permissions_host().set_listen_event(false);
  (void)core::spawn_detached("mac-tap", [] { tap_thread_main(); });
  while (!tap_state().taps_installed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool ok = tap_state().active_tap.is_set() && !tap_state().listen_tap.is_set() &&
            harness::log_count("listen-only tap failed — mouse moves/wheel not observed") == 1;
  harness::child_exit(ok);
}

[[noreturn]] void active_tap_retry_child() {
  harness::log_count("");  // opens the session log before the clock is replaced
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  host::permissions_host().set_accessibility(false);
  (void)core::spawn_detached("mac-tap", [] { tap_thread_main(); });
  const char* line =
      "CGEventTapCreate failed (ax_trusted=false listen_access=true) — grant Accessibility + Input "
      "Monitoring; retrying every 1s";
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    ok = ok && clock->await_waiters(1);
    clock->advance(std::chrono::seconds(1));
  }
  ok = ok && harness::log_count(line) == 1 && !tap_state().taps_installed.load();
  host::permissions_host().set_accessibility(true);
  clock->advance(std::chrono::seconds(1));
  while (!tap_state().taps_installed.load()) {
    clock->advance(std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  harness::child_exit(ok);
}

int threads_named(const std::string& name) {
  int n = 0;
  for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(entry.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    n += comm == name;
  }
  return n;
}

[[noreturn]] void input_taps_start_child() {
  harness::log_count("");
  std::atomic<int> routed{0};
  auto router = [&routed](const HookEvent&) {
    ++routed;
    return false;
  };
  bool posted = false;
  main_thread_set_poster([&posted](std::function<void()> fn) {
    posted = true;
    fn();
    return true;
  });
  std::atomic<bool> early{false}, late{false};
  input_taps_when_installed([&] { early = true; });  // never started: at once
  int failed = early.load() ? 0 : 1;
  input_taps_start(nullptr, router);
  input_taps_when_installed([&] { late = true; });
  input_taps_start(nullptr, router);  // a second start does nothing
  while (!late.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!tap_state().taps_installed.load()) failed |= 2;
  if (!posted || !hook_app_handle().is_set() || !tap_event_sender().is_set()) failed |= 4;
  if (threads_named("mac-tap") != 1 || threads_named("mac-tap-dispatc") != 1) failed |= 8;  // 15 bytes kept
  if (harness::log_count("keyboard layout loaded: uchr=true") != 1) failed |= 16;
  auto e = host::event_create_keyboard(nullptr, 0, true);
  if (tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, e, nullptr) != e) failed |= 32;
  harness::worker_barrier();
  if (routed != 1) failed |= 64;
  if (failed) std::fprintf(stderr, "failed checks: %d\n", failed);
  harness::child_exit(failed == 0);
}

TEST_F(FreshProcess, InputTapsStartOnceWithWorkerSenderAndTapThread) {
  EXPECT_EXIT(input_taps_start_child(), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(FreshProcess, EventsBeforeStartUpPassUnroutedAndSlotsAreAnswered) {
  EXPECT_EXIT(events_before_start_up_child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, ListenOnlyTapFailureLeavesTheActiveTap) {
  EXPECT_EXIT(listen_only_failure_child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, ActiveTapCreationIsRetriedEverySecondAndReportedOnce) {
  EXPECT_EXIT(active_tap_retry_child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
