// The pointer from the keyboard: nudge steps and speed levels, the keyboard
// drag with its finish, the scroll layer, and the keys that drive them, on
// the host's pointer and pasteboard. The loops run on the manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <optional>

#include "desktop_session_log.h"
#include "fixture.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_mode.h"
#include "platform/host/displays.h"
#include "platform/host/event_post.h"
#include "platform/host/event.h"
#include "platform/host/event_source.h"
#include "platform/host/pasteboard.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/tap_state.h"
#include "power_user/dispatcher.h"
#include "power_user/key_map.h"
#include "power_user/modal_entry.h"
#include "power_user/mode.h"
#include "power_user/pointer.h"
#include "power_user/state.h"
#include "scroll_keys/modal_entry.h"
#include "scroll_keys/scroll_keys.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "windows/windows_threads.h"
#include "support/data_root.h"

using namespace quillon;
using namespace quillon::power_user;
using namespace std::chrono_literals;
using quillon::platform::macos::Key;
namespace host = quillon::platform::host;

namespace {

TEST(PowerUserPointer, StepsPeriodsAndDirections) {
  struct Step {
    int32_t distance, level, step;
  } steps[] = {
      {30, 0, 30}, {30, 1, 38},   // 37.5 rounds away from zero
      {30, 6, 114}, {30, -6, 8},  // 30 x 0.262
      {0, 0, 1},                  // a distance of 0 counts as 1
      {1, -6, 1},                 // never below one pixel
  };
  for (const auto& s : steps) EXPECT_EQ(nudge_step_px(s.distance, s.level), s.step) << s.distance << "@" << s.level;
  struct Period {
    int32_t setting, ms;
  } periods[] = {{0, 8}, {8, 8}, {9, 9}, {25, 25}, {250, 250}, {1000, 250}};
  for (const auto& p : periods) EXPECT_EQ(nudge_period(p.setting).count(), p.ms) << p.setting;
  EXPECT_EQ(direction_vector(kDirUp), std::make_pair(0, -1));
  EXPECT_EQ(direction_vector(kDirDown | kDirRight), std::make_pair(1, 1));
  EXPECT_EQ(direction_vector(kDirLeft | kDirRight | kDirUp | kDirDown), std::make_pair(0, 0));
}

class PointerKeys : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::EventRecorder events_;
  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;

  void SetUp() override {
    data_root_.emplace(root_.path());
    settings::settings_store_reset_for_testing();
    host::general_pasteboard_host().reset();
    change_settings([](settings::Settings& s) {
      s.powerUserNavEnabled = true;
      s.powerUserNudgeEnabled = true;
      s.powerUserNudgeDistancePx = 10;
      s.powerUserNudgeRepeatMs = 1000;
    });
    auto& st = power_user_state();
    st.active.store(true);
    st.dispatched.store(false);
    st.nudge_level.store(0);
    st.app.store(&quillon::testing::test_app());
    dispatcher_reset_for_testing();
    host::hid_cursor_set({100, 100});
  }
  void TearDown() override {
    auto& st = power_user_state();
    st.nudge_directions.store(0);
    st.nudge_speed_up_held.store(false);
    st.nudge_speed_down_held.store(false);
    st.nudge_speed_repeat.store(0);
    st.drag_directions.store(0);
    st.scroll_layer_direction.store(0);
    st.scroll_layer_held.store(false);
    st.active.store(false);
    if (clock_) {
      // Loops still asleep wake, see nothing to do and end.
      for (int i = 0; i < 20 && !power_user_threads().idle(); ++i) {
        clock_->clock().advance(1s);
        std::this_thread::sleep_for(1ms);
      }
    }
    power_user_threads().wait_idle();
    st.drag.active.store(false);
    clock_.reset();
    windows::windows_threads().wait_idle();
    host::general_pasteboard_host().reset();
    host::hid_state_reset();
    settings::settings_store_reset_for_testing();
    data_root_.reset();
  }

  // The key as the keyboard reports it, ahead of any routing of its event.
  static void hid_key(Key k, bool down) {
    auto code = platform::macos::keycode_for_key(k, platform::macos::keyboard_layout_variant_flag());
    ASSERT_TRUE(code.has_value());
    host::hid_state_apply(*host::event_create_keyboard(nullptr, *code, down));
  }

  static void change_settings(const std::function<void(settings::Settings&)>& f) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    auto v = s.value();
    f(v);
    ASSERT_TRUE(settings::settings_commit(v).ok());
  }
  void manual_clock() { clock_.emplace(); }
  // Waits until the loop thread sleeps on the manual clock (it has made its
  // move for this period).
  void await_sleeping(int n = 1) { ASSERT_TRUE(clock_->clock().await_waiters(n)); }
  // The host handles the loop's posted move before the next pass reads the pointer.
  void advance(std::chrono::milliseconds d) {
    host::event_wait_processed(host::event_post_last_ticket());
    clock_->clock().advance(d);
    std::this_thread::sleep_for(2ms);
  }

  static std::pair<int32_t, int32_t> pointer() {
    host::event_wait_processed(host::event_post_last_ticket());
    return platform::macos::cursor_location_pixels();
  }

  std::vector<nlohmann::json> payloads(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_.events())
      if (e.event == event) out.push_back(e.payload);
    return out;
  }

  keyboard::Verdict release(Key k) {
    platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyPress{k}};
    keyboard::KeyCtx c{k, e, hook_, flags_};
    return power_user_keys_release(c);
  }

  keyboard::HookState hook_;
  keyboard::HookFlags flags_;
  std::optional<quillon::testing::ManualClockScope> clock_;
};

TEST_F(PointerKeys, SpeedLevelsStopAtTheirBoundsAndHideAtZero) {
  auto& st = power_user_state();
  st.nudge_level.store(5);
  power_user_nudge_speed_emit(1);
  power_user_nudge_speed_emit(1);  // at 6: no tone, no event
  st.nudge_level.store(1);
  power_user_nudge_speed_emit(-1);
  auto speed = payloads("power-user-nudge-speed");
  ASSERT_EQ(speed.size(), 2u);
  EXPECT_EQ(speed[0]["level"], 6);
  EXPECT_EQ(speed[0]["visible"], true);
  EXPECT_NEAR(speed[0]["multiplier"].get<double>(), 3.8147, 1e-3);
  EXPECT_EQ(speed[1]["level"], 0);
  EXPECT_EQ(speed[1]["visible"], false);
  st.nudge_level.store(-6);
  power_user_nudge_speed_emit(-1);
  EXPECT_EQ(st.nudge_level.load(), -6);
  EXPECT_EQ(payloads("power-user-nudge-speed").size(), 2u);
}

TEST_F(PointerKeys, SpeedKeysActOncePerPressAndRepeatWhileOneIsHeld) {
  manual_clock();
  auto& st = power_user_state();
  hid_key(Key::KeyJ, true);
  nudge_speed_press(true);
  nudge_speed_press(true);  // the key's auto-repeat
  EXPECT_EQ(st.nudge_level.load(), 1);
  await_sleeping();
  advance(80ms);
  await_sleeping();
  EXPECT_EQ(st.nudge_level.load(), 2);
  // K joins: both held, the level stays where it is.
  hid_key(Key::KeyK, true);
  nudge_speed_press(false);
  EXPECT_EQ(st.nudge_level.load(), 1);
  advance(80ms);
  // With neither direction alone the woken repeat ends; J's release below
  // starts a fresh one, whose first step comes a full period later.
  power_user_threads().wait_idle();
  EXPECT_FALSE(st.nudge_repeat_running.load());
  EXPECT_EQ(st.nudge_level.load(), 1);
  // J released through the key-up step: K alone keeps lowering.
  hid_key(Key::KeyJ, false);
  EXPECT_EQ(release(Key::KeyJ), keyboard::Verdict::Continue);
  EXPECT_EQ(st.nudge_speed_repeat.load(), -1);
  await_sleeping();
  advance(80ms);
  await_sleeping();
  EXPECT_EQ(st.nudge_level.load(), 0);
  hid_key(Key::KeyK, false);
  release(Key::KeyK);
  advance(80ms);
  power_user_threads().wait_idle();
  EXPECT_FALSE(st.nudge_repeat_running.load());
  EXPECT_EQ(st.nudge_level.load(), 0);
}

TEST_F(PointerKeys, NudgeMovesEachPeriodUntilReleasedAndStaysOnTheDesktop) {
  manual_clock();
  auto& st = power_user_state();
  st.nudge_level.store(1);  // 10 x 1.25 = 12.5: 13 pixels
  keyboard::KeyPressArgs shift_f{Key::KeyF, false, false, true, false};
  auto snap = settings::settings_snapshot();
  ASSERT_TRUE(snap.ok());
  hid_key(Key::KeyF, true);
  EXPECT_TRUE(power_user_key_map(shift_f, *snap.value()));
  await_sleeping();
  EXPECT_EQ(pointer(), std::make_pair(113, 100));
  advance(250ms);  // a setting of 1000 ms repeats every 250 ms
  await_sleeping();
  EXPECT_EQ(pointer(), std::make_pair(126, 100));
  hid_key(Key::KeyF, false);
  release(Key::KeyF);
  advance(250ms);
  power_user_threads().wait_idle();
  EXPECT_FALSE(st.nudge_loop_running.load());
  EXPECT_EQ(pointer(), std::make_pair(126, 100));

  // A tap released before the loop's first pass still moves once.
  nudge_direction_press(kDirLeft);
  nudge_direction_release(kDirLeft);
  await_sleeping();
  advance(250ms);
  power_user_threads().wait_idle();
  EXPECT_EQ(pointer(), std::make_pair(113, 100));

  // Up from the top edge: the pointer stops at row 0.
  host::hid_cursor_set({300, 5});
  nudge_direction_press(kDirUp);
  await_sleeping();
  EXPECT_EQ(pointer(), std::make_pair(300, 0));
  nudge_direction_release(kDirUp);
  advance(250ms);
  power_user_threads().wait_idle();

  // A launched mode holding the keyboard stops the loop and its directions.
  st.dispatched.store(true);
  nudge_direction_press(kDirDown);
  power_user_threads().wait_idle();
  EXPECT_EQ(st.nudge_directions.load(), 0);
  EXPECT_EQ(pointer(), std::make_pair(300, 0));
}

// The loops repeat only while the keyboard reports the key down: a release
// the router gets to late (busy under load) buys no step after the key came
// up, for a nudge, a drag and the speed level alike.
TEST_F(PointerKeys, AReleaseRoutedLateBuysNoExtraStep) {
  manual_clock();
  auto& st = power_user_state();
  struct Case {
    const char* what;
    std::function<void()> press;
    std::function<void()> release;
  } cases[] = {
      {"nudge", [] { nudge_direction_press(kDirRight); }, [] { nudge_direction_release(kDirRight); }},
      {"drag",
       [] {
         power_user_drag_start();
         drag_direction_press(kDirRight, false);
       },
       [] {
         drag_direction_release(kDirRight);
         power_user_drag_end();
       }},
  };
  for (const auto& c : cases) {
    host::hid_cursor_set({100, 100});
    hid_key(Key::KeyF, true);
    c.press();
    await_sleeping();
    EXPECT_EQ(pointer(), std::make_pair(110, 100)) << c.what;
    hid_key(Key::KeyF, false);  // up on the keyboard, its release not routed yet
    advance(250ms);
    await_sleeping();
    EXPECT_EQ(pointer(), std::make_pair(110, 100)) << c.what;
    c.release();
    advance(250ms);
    power_user_threads().wait_idle();
    EXPECT_EQ(pointer(), std::make_pair(110, 100)) << c.what;
  }

  hid_key(Key::KeyJ, true);
  nudge_speed_press(true);
  EXPECT_EQ(st.nudge_level.load(), 1);
  hid_key(Key::KeyJ, false);
  await_sleeping();
  advance(80ms);
  await_sleeping();
  EXPECT_EQ(st.nudge_level.load(), 1);
  nudge_speed_release(true);
  advance(80ms);
  power_user_threads().wait_idle();
  EXPECT_EQ(st.nudge_level.load(), 1);
}

TEST_F(PointerKeys, DragDrawsFromTheAnchorSwitchesModeOncePerPAndEnds) {
  manual_clock();
  auto& st = power_user_state();
  host::hid_cursor_set({200, 200});
  power_user_run_action(quillon::testing::test_app(), 'd', false);
  ASSERT_TRUE(st.drag.active.load());
  // Shift on the first direction: five times the distance per step.
  drag_direction_press(kDirRight, true);
  await_sleeping();
  EXPECT_EQ(pointer(), std::make_pair(250, 200));
  release(Key::KeyF);
  advance(250ms);
  power_user_threads().wait_idle();

  power_user_drag_mode_toggle();
  power_user_drag_mode_toggle();  // P still held
  EXPECT_TRUE(st.drag.screenshot.load());
  release(Key::KeyP);
  power_user_drag_mode_toggle();
  EXPECT_FALSE(st.drag.screenshot.load());

  auto drags = payloads("power-user-drag");
  ASSERT_GE(drags.size(), 3u);
  for (const char* k : {"ax", "ay", "bx", "by"}) EXPECT_EQ(drags.front()[k], 200) << k;
  EXPECT_EQ(drags.front()["mode"], "arrow");
  EXPECT_EQ(drags.front()["active"], true);
  EXPECT_EQ(drags[1]["bx"], 250);
  EXPECT_EQ(drags[drags.size() - 2]["mode"], "rect");

  power_user_drag_end();
  EXPECT_FALSE(st.drag.active.load());
  EXPECT_EQ(payloads("power-user-drag").back()["active"], false);
  EXPECT_FALSE(payloads("power-user-drag").back().contains("ax"));
  // Right after a drag, D, E, F and S wait 350 ms.
  power_user_run_action(quillon::testing::test_app(), 'd', false);
  EXPECT_FALSE(st.drag.active.load());
  advance(350ms);
  power_user_run_action(quillon::testing::test_app(), 'd', false);
  EXPECT_TRUE(st.drag.active.load());
}

TEST_F(PointerKeys, RectangleFinishCopiesAPngOrChirpsWhenTooSmall) {
  auto& st = power_user_state();
  // Too small: under 2 x 2 pixels chirps "p" and copies nothing.
  host::hid_cursor_set({100, 100});
  power_user_drag_start();
  power_user_drag_mode_toggle();
  host::hid_cursor_set({101, 140});
  power_user_drag_finish(false);
  EXPECT_FALSE(st.drag.active.load());
  EXPECT_TRUE(host::general_pasteboard_host().items().empty());
  auto chirps = payloads("power-user-chirp");
  ASSERT_EQ(chirps.size(), 1u);
  EXPECT_EQ(chirps[0]["key"], "p");

  // Space finishes an arrow drag as a rectangle on the pasteboard.
  host::hid_cursor_set({100, 100});
  power_user_drag_start();
  host::hid_cursor_set({220, 190});
  platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyPress{Key::Space}};
  keyboard::KeyCtx space{Key::Space, e, hook_, flags_};
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  EXPECT_EQ(power_user_space(space), keyboard::Verdict::Swallow);
  keyboard::hook_worker_pool_wait_idle();
  auto items = host::general_pasteboard_host().items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].entries.size(), 1u);
  EXPECT_EQ(items[0].entries[0].first, "public.png");
  bool flashed = false;
  for (const auto& p : payloads("power-user-drag"))
    if (p.value("flash", false)) flashed = p["w"] == 120 && p["h"] == 90;
  EXPECT_TRUE(flashed);
  EXPECT_EQ(log_.count("power-user/drag", "screenshot copied to clipboard w=120 h=90"), 1);

  // Without a drag, Space is only held.
  EXPECT_EQ(power_user_space(space), keyboard::Verdict::Swallow);
  EXPECT_TRUE(hook_.space_held);
}

TEST_F(PointerKeys, ScrollLayerScrollsWhileSIsHeld) {
  manual_clock();
  change_settings([](settings::Settings& s) {
    s.powerUserScrollLayerEnabled = true;
    s.scrollKeysDistance = 30;
    s.scrollKeysSmooth = false;
    s.powerUserNudgeEnabled = false;  // Shift+D would nudge first
  });
  host::event_post_record(true);
  auto snap = settings::settings_snapshot();
  ASSERT_TRUE(snap.ok());
  const auto& s = *snap.value();
  auto& st = power_user_state();
  auto wheel = [] {
    host::event_wait_processed(host::event_post_last_ticket());
    std::vector<int32_t> out;
    for (const auto& ev : host::event_post_take_recorded())
      if (ev.event && ev.event->type() == host::kEventScrollWheel)
        out.push_back(static_cast<int32_t>(ev.event->integer_field(host::kFieldScrollPointDeltaAxis1)));
    return out;
  };
  // E before S is a dispatcher letter, not a scroll.
  hid_key(Key::KeyS, true);
  EXPECT_TRUE(power_user_key_map(keyboard::KeyPressArgs{Key::KeyS}, s));
  EXPECT_TRUE(st.scroll_layer_held.load());
  hid_key(Key::KeyD, true);
  EXPECT_TRUE(power_user_key_map(keyboard::KeyPressArgs{Key::KeyD, false, false, true, false}, s));
  await_sleeping();
  advance(80ms);
  await_sleeping();
  hid_key(Key::KeyS, false);
  release(Key::KeyS);
  advance(80ms);
  power_user_threads().wait_idle();
  // Shift: five times the distance (150), down; the host posts a third of it in points.
  EXPECT_EQ(wheel(), (std::vector<int32_t>{-50, -50}));
  EXPECT_FALSE(st.scroll_layer_held.load());
  // S up on the keyboard, its release not routed yet: no scroll after the
  // press's own; a press whose key is up before the loop gets to it still
  // scrolls once.
  hid_key(Key::KeyS, true);
  EXPECT_TRUE(power_user_key_map(keyboard::KeyPressArgs{Key::KeyS}, s));
  EXPECT_TRUE(power_user_key_map(keyboard::KeyPressArgs{Key::KeyD}, s));
  hid_key(Key::KeyD, false);
  await_sleeping();
  hid_key(Key::KeyS, false);
  advance(80ms);
  await_sleeping();
  advance(80ms);
  await_sleeping();
  release(Key::KeyS);
  advance(80ms);
  power_user_threads().wait_idle();
  EXPECT_EQ(wheel(), (std::vector<int32_t>{-10}));
  host::event_post_record(false);
  // With the layer off, S goes to the dispatcher.
  change_settings([](settings::Settings& v) { v.powerUserScrollLayerEnabled = false; });
  auto off = settings::settings_snapshot();
  st.scroll_layer_held.store(false);
  EXPECT_TRUE(power_user_key_map(keyboard::KeyPressArgs{Key::KeyS}, *off.value()));
  EXPECT_FALSE(st.scroll_layer_held.load());
}

TEST_F(PointerKeys, SHandsTheKeyboardToScrollKeysUntilTheyEnd) {
  auto& st = power_user_state();
  auto until = [](const std::function<bool()>& cond) {
    for (int i = 0; i < 400 && !cond(); ++i) std::this_thread::sleep_for(5ms);
    return cond();
  };
  // Scroll keys switched off would take no key back: S only chirps.
  power_user_run_action(quillon::testing::test_app(), 's', false);
  EXPECT_FALSE(st.dispatched.load());
  ASSERT_EQ(payloads("power-user-chirp").size(), 1u);

  change_settings([](settings::Settings& s) { s.scrollKeysEnabled = true; });
  auto snap = settings::settings_snapshot();
  ASSERT_TRUE(snap.ok());
  const auto& s = *snap.value();
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  keyboard::modal_modes_set({power_user_modal_mode(), scroll_keys::scroll_keys_modal_mode()});
  struct Leave {
    Key key;
    bool stays_active;
  } leaves[] = {{Key::KeyS, true}, {Key::Escape, false}};
  for (const auto& l : leaves) {
    power_user_run_action(quillon::testing::test_app(), 's', false);
    EXPECT_TRUE(st.dispatched.load());
    ASSERT_TRUE(until(scroll_keys::scroll_keys_armed));
    // Keys now pass the navigation's map; scroll keys take S or Escape.
    keyboard::KeyPressArgs press{l.key};
    EXPECT_FALSE(power_user_key_map(press, s));
    power_user_note_escape(press);
    EXPECT_TRUE(scroll_keys::scroll_keys_map(keyboard::KeyChord{l.key, false, false, false, false}, s));
    keyboard::hook_worker_pool_wait_idle();
    EXPECT_FALSE(scroll_keys::scroll_keys_armed());
    power_user_threads().wait_idle();
    EXPECT_FALSE(st.dispatched.load()) << static_cast<int>(l.key.code);
    EXPECT_EQ(st.active.load(), l.stays_active) << static_cast<int>(l.key.code);
  }
  keyboard::modal_modes_set({});
}

TEST_F(PointerKeys, InverterCharactersDriveTheDragAndReachTheDispatcher) {
  auto& st = power_user_state();
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  (void)platform::macos::hook_app_handle().set(&quillon::testing::test_app());
  power_user_drag_start();
  // In a drag only I and P act; other characters are taken without effect.
  EXPECT_TRUE(power_user_mirrored_char("x", false));
  EXPECT_TRUE(power_user_mirrored_char("P", false));
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_TRUE(st.drag.screenshot.load());
  EXPECT_TRUE(st.drag.active.load());
  power_user_drag_end();
  // Without a sub-state a letter is the dispatcher's: W chirps.
  dispatcher_reset_for_testing();
  EXPECT_TRUE(power_user_mirrored_char("w", false));
  keyboard::hook_worker_pool_wait_idle();
  auto chirps = payloads("power-user-chirp");
  ASSERT_EQ(chirps.size(), 1u);
  EXPECT_EQ(chirps[0]["key"], "w");
  // A launched mode holding the keyboard, or the mode off: not taken.
  st.dispatched.store(true);
  EXPECT_FALSE(power_user_mirrored_char("w", false));
  st.dispatched.store(false);
  st.active.store(false);
  EXPECT_FALSE(power_user_mirrored_char("w", false));
}

}  // namespace
