// The dispatch worker's own state keeping: modifiers from flags-changed
// events, synthetic modifiers released by hand, reconciliation from event
// flags, Caps Lock consumption with its echo, and the popup hover feedback.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "harness.h"
#include "platform/host/caps_lock.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/key_input.h"
#include "platform/macos/inject/synthetic_modifiers.h"
#include "platform/macos/tap/caps_lock.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "platform/macos/tap/pressed_modifier_keys.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

class Worker : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;  // this test's own session log
  void SetUp() override {
    harness::ensure_pipeline();
    harness::clear_routed();
    pressed_modifier_keys().store(0);
  }
  void TearDown() override {
    harness::clear_routed();
    pressed_modifier_keys().store(0);
    synthetic_modifiers().mask.store(0);
    synthetic_modifiers_track(0);
    core::set_clock(nullptr);
  }
  host::EventRef send(uint32_t type, uint16_t code, uint64_t flags) {
    auto e = host::event_create_keyboard(nullptr, code, type != host::kEventKeyUp);
    e->set_type(type);
    e->set_flags(flags);
    return tap_dispatch_with_timeout(nullptr, type, e, nullptr);
  }
  std::vector<std::string> routed_text() {
    harness::worker_barrier();
    std::vector<std::string> out;
    for (auto& r : harness::routed()) out.push_back(harness::describe(r.event));
    return out;
  }
};

using V = std::vector<std::string>;

TEST_F(Worker, FlagsChangedEventsTrackModifierKeys) {
  struct Case {
    uint16_t code;
    uint64_t flags;
    const char* routed;
    uint32_t mask_after;
  } cases[] = {
      {56, 0x20000, "press ShiftLeft", 0x1},              // no device bits: the generic flag decides
      {60, 0x20000 | 0x2 | 0x4, "press ShiftRight", 0x3},  // device bits decide
      {60, 0x20000 | 0x2, "release ShiftRight", 0x1},     // left still down, right released
      {56, 0, "release ShiftLeft", 0x0},
      {55, 0x100000 | 0x8, "press MetaLeft", 0x40},
      {55, 0, "release MetaLeft", 0x0},
      {62, 0x40000 | 0x2000, "press ControlRight", 0x8},
      {62, 0x40000 | 0x1, "release ControlRight", 0x0},
      {61, 0x80000 | 0x40, "press AltGr", 0x20},
      {61, 0, "release AltGr", 0x0},
      {63, 0x800000, "press Function", 0x0},
      {63, 0, "release Function", 0x0},
  };
  for (const auto& c : cases) {
    harness::clear_routed();
    send(host::kEventFlagsChanged, c.code, c.flags);
    EXPECT_EQ(routed_text(), V{c.routed}) << c.code << " " << std::hex << c.flags;
    EXPECT_EQ(pressed_modifier_keys().load(), c.mask_after) << c.code;
  }
  // Other key codes are not routed.
  harness::clear_routed();
  send(host::kEventFlagsChanged, 0, 0x20000);
  EXPECT_EQ(routed_text(), V{});
}

TEST_F(Worker, RouterCanBlockModifierEvents) {
  harness::set_router([](const HookEvent&) { return true; });
  EXPECT_EQ(send(host::kEventFlagsChanged, 58, 0x80000 | 0x20), nullptr);
  EXPECT_NE(send(host::kEventFlagsChanged, 0, 0x80000), nullptr);  // not a modifier key: passes unrouted
}

TEST_F(Worker, PhysicalReleaseClearsASyntheticModifier) {
  synthetic_modifiers().mask.store(0x20000);
  synthetic_modifiers_track(0x20000);
  size_t before = harness::log_count("cleared synthetic shift on its physical release (still held: none)");
  send(host::kEventFlagsChanged, 56, 0x20000 | 0x2);
  send(host::kEventFlagsChanged, 56, 0);
  harness::worker_barrier();
  EXPECT_EQ(synthetic_modifiers().mask.load(), 0u);
  EXPECT_EQ(synthetic_modifiers().since_ms.load(), 0u);
  EXPECT_EQ(harness::log_count("cleared synthetic shift on its physical release (still held: none)"), before + 1);

  synthetic_modifiers().mask.store(0x20000 | 0x100000);
  send(host::kEventFlagsChanged, 55, 0);
  harness::worker_barrier();
  EXPECT_EQ(synthetic_modifiers().mask.load(), 0x20000u);
  EXPECT_EQ(harness::log_count("cleared synthetic cmd on its physical release (still held: shift)"), 1u);
}

TEST_F(Worker, KeyAndButtonFlagsReconcileTheHeldModifiers) {
  send(host::kEventKeyDown, 0, 0x100000);
  send(host::kEventKeyUp, 0, 0);
  EXPECT_EQ(routed_text(), (V{"press MetaLeft", "press KeyA", "release MetaLeft", "release KeyA"}));
  harness::clear_routed();
  // Both shift keys believed held; an event without shift releases both.
  pressed_modifier_keys().store(0x3);
  auto click = host::event_create_mouse(nullptr, host::kEventLeftMouseDown, {1, 1}, 0);
  click->set_flags(0x40000);
  tap_dispatch_with_timeout(nullptr, host::kEventLeftMouseDown, click, nullptr);
  EXPECT_EQ(routed_text(), (V{"release ShiftLeft", "release ShiftRight", "press ControlLeft", "button-press 0"}));
  EXPECT_EQ(pressed_modifier_keys().load(), 0x4u);
}

TEST_F(Worker, ButtonsMapByTypeAndNumber) {
  struct Case {
    uint32_t type;
    int64_t number;
    const char* routed;
  } cases[] = {{1, 0, "button-press 0"},   {2, 0, "button-release 0"}, {3, 1, "button-press 1"},
               {4, 1, "button-release 1"}, {25, 2, "button-press 2"},  {26, 5, "button-release 3"}};
  for (const auto& c : cases) {
    harness::clear_routed();
    auto e = host::event_create_mouse(nullptr, c.type, {1, 1}, static_cast<uint32_t>(c.number));
    tap_dispatch_with_timeout(nullptr, c.type, e, nullptr);
    EXPECT_EQ(routed_text(), V{c.routed}) << c.type;
  }
  harness::clear_routed();
  auto e = host::event_create_mouse(nullptr, 26, {1, 1}, 300);
  tap_dispatch_with_timeout(nullptr, 26, e, nullptr);
  harness::worker_barrier();
  auto r = harness::routed();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(std::get<ButtonRelease>(r[0].event.kind).button, Button::unknown(255));
}

TEST_F(Worker, ConsumedCapsLockIsRevertedAndItsEchoPassesUnrouted) {
  host::caps_lock_reset(false);
  harness::set_router([](const HookEvent& e) {
    auto* p = std::get_if<KeyPress>(&e.kind);
    return p && p->key == Key::CapsLock;
  });
  size_t consumed = harness::log_count("caps lock consumed: event_lock=true live_lock=false -> revert to false ok=true");
  size_t echo = harness::log_count("caps lock: revert echo passed (lock=false)");
  ASSERT_TRUE(host::key_input_press({{"CapsLock"}}).ok());
  harness::host_barrier();  // the echo the revert produced
  harness::worker_barrier();
  EXPECT_FALSE(host::caps_lock_hid_state());
  EXPECT_EQ(harness::log_count("caps lock consumed: event_lock=true live_lock=false -> revert to false ok=true"), consumed + 1);
  EXPECT_EQ(harness::log_count("caps lock: revert echo passed (lock=false)"), echo + 1);
  EXPECT_EQ(routed_text(), (V{"press CapsLock", "release CapsLock"})) << harness::log_text();

  // Passed: the lock stays on.
  harness::clear_routed();
  ASSERT_TRUE(host::key_input_press({{"CapsLock"}}).ok());
  harness::worker_barrier();
  EXPECT_TRUE(host::caps_lock_hid_state());
  EXPECT_GE(harness::log_count("caps lock passed: event_lock=true"), 1u);
  host::caps_lock_reset(false);
}

TEST_F(Worker, CapsLockEchoWindow) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  caps_lock_echo_arm(true);
  clock->advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(caps_lock_echo_take(true));  // not later than the deadline
  EXPECT_FALSE(caps_lock_echo_take(true)); // consumed
  caps_lock_echo_arm(true);
  clock->advance(std::chrono::milliseconds(501));
  EXPECT_FALSE(caps_lock_echo_take(true));
  caps_lock_echo_arm(true);
  EXPECT_FALSE(caps_lock_echo_take(false));  // a mismatch consumes the window too
  EXPECT_FALSE(caps_lock_echo_take(true));
  caps_lock_echo_arm(false);
  caps_lock_echo_disarm();
  EXPECT_FALSE(caps_lock_echo_take(false));
}

TEST_F(Worker, CapsLockToggleIsRecognisedAsItsOwnEchoAndAFailedRevertDisarmsIt) {
  host::caps_lock_reset(false);
  const char* echo = "caps lock: revert echo passed (lock=true)";
  size_t echoes = harness::log_count(echo);
  caps_lock_toggle();
  EXPECT_TRUE(caps_lock_live_state());
  // The system's flags-changed event for the change passes as the echo, unrouted.
  harness::host_barrier();
  harness::worker_barrier();
  EXPECT_EQ(harness::log_count(echo), echoes + 1);
  EXPECT_TRUE(harness::routed().empty());

  host::caps_lock_fail_set(host::kIOReturnNotPermitted);
  caps_lock_toggle();
  EXPECT_TRUE(caps_lock_live_state());
  EXPECT_FALSE(caps_lock_echo_take(false));
  EXPECT_EQ(harness::log_count("Caps Lock revert failed (-536870174)"), 1u);
  host::caps_lock_reset(false);
}

class FreshCapsProcess : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void caps_without_service_child() {
  harness::log_count("");
  host::caps_lock_fail_open(host::kIOReturnNotPermitted);
  bool ok = !caps_lock_live_state();
  uint64_t calls = host::caps_lock_service_calls();
  caps_lock_toggle();
  ok = ok && host::caps_lock_service_calls() == calls && !caps_lock_echo_take(true) &&
       harness::log_count("IOHIDSystem open failed (-536870174) — Caps Lock state unknown") == 1 &&
       iohid_connection_get() == 0;
  harness::child_exit(ok);
}

TEST_F(FreshCapsProcess, WithoutTheServiceReadsAndWritesAnswerFalse) {
  EXPECT_EXIT(caps_without_service_child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Worker, PointerMovesDriveThePopupHover) {
  auto move = [](double x, double y) {
    auto e = host::event_create_mouse(nullptr, host::kEventMouseMoved, {x, y}, 0);
    tap_listen_only_callback(nullptr, host::kEventMouseMoved, e, nullptr);
    harness::worker_barrier();
  };
  auto& p = popup_hover_state();
  p.hover_index.store(5);
  move(10, 10);  // popup hidden: the index is left alone
  EXPECT_EQ(p.hover_index.load(), 5);
  EXPECT_TRUE(harness::emitted().empty());

  p.origin_x = 100;
  p.origin_y = 100;
  // Rows for the hover; the list panel as the hit area (widened by 20).
  popup_row_rects_set({{0, 0, 0, 20}, {0, 0, 50, 20}, {0, 20, 50, 20}});  // the first is empty
  popup_hit_rects_set({{0, 0, 50, 40}}, 1.0);
  p.hover_index.store(-1);
  p.placed = true;
  move(110, 110);
  move(120, 115);  // same rectangle: no new event
  move(110, 130);
  move(300, 300);
  EXPECT_EQ(p.hover_index.load(), -1);
  EXPECT_EQ(harness::emitted(), (V{R"(popup popup-hover {"index":1})", R"(popup popup-hover {"index":2})"}));
  EXPECT_EQ(harness::popup_ignore_mouse_calls(), (std::vector<bool>{true, true, true, false}));
  auto r = harness::routed();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(harness::describe(r[4].event), "move 300,300");
  popup_hover_reset();
}

TEST_F(Worker, ScrollDeltasReachTheRouter) {
  auto e = host::event_create_scroll_wheel(nullptr, host::ScrollUnit::Line, -3, 2);
  tap_listen_only_callback(nullptr, host::kEventScrollWheel, e, nullptr);
  EXPECT_EQ(routed_text(), V{"wheel 2,-3"});
}

}  // namespace
