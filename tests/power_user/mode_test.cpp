// Entering and leaving, the dispatcher's window actions and Tab cycling on
// host applications.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "host_tree.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_layer.h"
#include "lib/wiring.h"
#include "keyboard/modal_mode.h"
#include "windows/window_numbers.h"
#include "platform/host/apps.h"
#include "power_user/dispatcher.h"
#include "power_user/key_map.h"
#include "power_user/modal_entry.h"
#include "power_user/mode.h"
#include "power_user/power_user_parts.h"
#include "power_user/state.h"
#include "power_user/tab_cycle.h"
#include "power_user/window_numbers.h"
#include "shell/windows.h"
#include "windows/command_overlay.h"
#include "windows/window_access.h"
#include "support/fake_mode.h"
#include "windows/windows_threads.h"

using namespace quillon;
using namespace quillon::power_user;
using namespace std::chrono_literals;
namespace host = quillon::platform::host;

namespace {

class PowerUser : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::EventRecorder events_;

  void SetUp() override {
    for (const char* l : {"command-overlay-0", "element-hints-overlay"}) windows::on_window_ready({{"label", l}});
    tab_cycle_reset_for_testing();
    dispatcher_reset_for_testing();
  }
  void TearDown() override {
    power_user_exit(quillon::testing::test_app());
    power_user_threads().wait_idle();
    windows::windows_threads().wait_idle();
    host::apps_reset();
  }

  std::vector<nlohmann::json> states() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_.events())
      if (e.event == "power-user-state") out.push_back(e.payload);
    return out;
  }

  // Three applications, one window each, side by side; the last is in front.
  std::vector<int32_t> three_apps() {
    std::vector<int32_t> numbers;
    for (int i = 0; i < 3; ++i) {
      host::AppLaunch l{"com.example.app" + std::to_string(i), "App" + std::to_string(i), "", true};
      host::AppWindowSpec w;
      w.title = "Window " + std::to_string(i);
      w.frame = {10.0 + 600 * i, 100, 500, 400};
      l.windows.push_back(w);
      auto pid = host::apps_launch(l);
      numbers.push_back(host::apps_by_pid(pid.value())->windows.front().number);
    }
    return numbers;
  }

  static int32_t front_window() {
    auto order = host::apps_window_order();
    return order.empty() ? 0 : order.front().second.number;
  }
};

TEST_F(PowerUser, EnterAndExitActOnceWithTheirLines) {
  ::testing::internal::CaptureStdout();
  power_user_enter(quillon::testing::test_app());
  power_user_enter(quillon::testing::test_app());
  EXPECT_TRUE(power_user_active());
  power_user_exit(quillon::testing::test_app());
  power_user_exit(quillon::testing::test_app());
  std::string mine;  // the mode's own lines, without the window creation's
  std::istringstream out(::testing::internal::GetCapturedStdout());
  for (std::string line; std::getline(out, line);)
    if (line.rfind("[PowerUser]", 0) == 0) mine += line + "\n";
  EXPECT_EQ(mine, "[PowerUser] ENTERED\n[PowerUser] EXITED\n");
  auto s = states();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["active"], true);
  EXPECT_EQ(s[1]["active"], false);
  EXPECT_EQ(s[1]["dispatched"], false);
  EXPECT_EQ(s[0]["gen"], s[1]["gen"]);
  EXPECT_EQ(power_user_state().nudge_level.load(), 0);
  EXPECT_EQ(windows::command_overlay_users() & windows::kOverlayUserPowerUser, 0);
}

// Other features hear of the entry and the exit through the mode registry,
// once each however often they are asked for.
TEST_F(PowerUser, EntryAndExitAreAnnouncedToTheModeReactions) {
  std::vector<std::string> heard;
  keyboard::ModeReaction r;
  r.name = "recorder";
  r.entered = [&](std::string_view mode) { heard.push_back("entered " + std::string(mode)); };
  r.left = [&](std::string_view mode) { heard.push_back("left " + std::string(mode)); };
  keyboard::mode_reactions_set({r});
  power_user_enter(quillon::testing::test_app());
  power_user_enter(quillon::testing::test_app());
  power_user_exit(quillon::testing::test_app());
  power_user_exit(quillon::testing::test_app());
  keyboard::mode_reactions_set({});
  EXPECT_EQ(heard, (std::vector<std::string>{"entered power_user", "left power_user"}));
}

TEST_F(PowerUser, TabCyclesInBadgeOrderAndWraps) {
  auto n = three_apps();  // badge order n0, n1, n2; n2 in front
  power_user_state().active.store(true);
  struct Step {
    bool back;
    int32_t front;
  } steps[] = {{false, n[0]}, {false, n[1]}, {true, n[0]}, {true, n[2]}};
  for (const auto& s : steps) {
    tab_cycle_reset_for_testing();
    tab_cycle(s.back);
    EXPECT_EQ(front_window(), s.front);
    auto app = host::apps_frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->windows.front().number, s.front);  // its application is in front too
  }
  // A second Tab within 100 ms is dropped.
  tab_cycle_reset_for_testing();
  tab_cycle(false);
  tab_cycle(false);
  EXPECT_EQ(front_window(), n[0]);
}

TEST_F(PowerUser, DigitsRaiseTheBadgedWindowAndNothingWhileDispatched) {
  auto n = three_apps();
  power_user_state().active.store(true);
  window_number_raise(2);
  EXPECT_EQ(front_window(), n[1]);
  window_number_raise(7);  // no such badge
  EXPECT_EQ(front_window(), n[1]);

  power_user_state().dispatched.store(true);
  tab_cycle(false);
  power_user_run_action(quillon::testing::test_app(), 'c', false);
  EXPECT_EQ(host::apps_list().size(), 3u);
  EXPECT_EQ(front_window(), n[1]);
}

// The system's own main window is one of the visible windows: it gets its
// badge in the same order as the others, Tab and its digit raise it through
// the shell, and it stands in front of what it covers. Its other windows
// never count as the window in front.
TEST_F(PowerUser, TheMainWindowIsNumberedAndRaisedLikeTheOthers) {
  lib::wire_platform();  // the shell raises the program's own windows
  auto n = three_apps();  // at x 10, 610, 1210; y 100 to 500
  auto main = windows::window_get_or_create(quillon::testing::test_app(), "main");
  ASSERT_TRUE(main.ok()) << main.error();
  (*main)->set_position(300, 650);
  (*main)->set_size(600, 300);
  (*main)->show();
  power_user_state().active.store(true);

  std::vector<int32_t> badged;
  for (const auto& b : numbered_windows()) badged.push_back(b.window);
  EXPECT_EQ(badged, (std::vector<int32_t>{n[0], (*main)->number(), n[1], n[2]}));

  window_number_raise(2);
  EXPECT_TRUE((*main)->focused());
  EXPECT_EQ(foreground_window(), (*main)->number());
  tab_cycle_reset_for_testing();
  tab_cycle(false);  // from the main window to the next one in badge order
  EXPECT_EQ(front_window(), n[1]);
  tab_cycle_reset_for_testing();
  tab_cycle(true);
  EXPECT_TRUE((*main)->focused());

  // In front, it covers what lies behind it.
  (*main)->set_position(0, 0);
  (*main)->set_size(1920, 1080);
  badged.clear();
  for (const auto& b : numbered_windows()) badged.push_back(b.window);
  EXPECT_EQ(badged, (std::vector<int32_t>{(*main)->number()}));

  auto other = windows::window_get_or_create(quillon::testing::test_app(), "tether-prompt");
  ASSERT_TRUE(other.ok()) << other.error();
  (*other)->show();
  (*other)->set_focus();
  EXPECT_EQ(foreground_window(), std::nullopt);
  shell::window_destroy("tether-prompt");
  shell::window_destroy("main");
}

TEST_F(PowerUser, CloseMinimizeAndChirps) {
  auto n = three_apps();
  power_user_state().active.store(true);
  power_user_run_action(quillon::testing::test_app(), 'C', false);
  auto app2 = host::apps_by_pid(host::apps_list()[2].pid);
  EXPECT_TRUE(app2->windows.empty());
  EXPECT_EQ(app2->input, std::vector<std::string>{"close " + std::to_string(n[2])});

  power_user_run_action(quillon::testing::test_app(), 'l', true);  // minimize every window
  EXPECT_EQ(log_.count("power-user", "minimize_all: minimized 2 window(s)"), 1);
  power_user_run_action(quillon::testing::test_app(), 'l', true);
  EXPECT_EQ(log_.count("power-user", "minimize_all: minimized 0 window(s)"), 1);
  power_user_run_action(quillon::testing::test_app(), 'w', false);
  std::vector<std::string> chirps;
  for (const auto& e : events_.events())
    if (e.event == "power-user-chirp") chirps.push_back(e.payload["key"]);
  EXPECT_EQ(chirps, (std::vector<std::string>{"l", "w"}));
}

TEST_F(PowerUser, FMaximizesAndRestores) {
  auto n = three_apps();
  power_user_state().active.store(true);
  auto frame = [&] {
    for (const auto& [pid, w] : host::apps_window_order())
      if (w.number == n[2]) return w.frame;
    return host::HostRect{};
  };
  power_user_run_action(quillon::testing::test_app(), 'f', false);
  EXPECT_EQ(frame().width, 1920);
  EXPECT_EQ(frame().x, 0);
  power_user_run_action(quillon::testing::test_app(), 'f', false);
  EXPECT_EQ(frame().x, 1210);  // the saved frame
  EXPECT_EQ(frame().width, 500);

  // Already filling the screen with nothing saved: 80%, centred.
  power_user_run_action(quillon::testing::test_app(), 'f', false);
  dispatcher_reset_for_testing();
  power_user_run_action(quillon::testing::test_app(), 'f', false);
  EXPECT_EQ(frame().width, 1536);
  EXPECT_EQ(frame().x, 192);
}

TEST_F(PowerUser, LettersAfterADragWaitAndLettersOutsideTheRangeDoNothing) {
  three_apps();
  power_user_state().active.store(true);
  power_user_drag_ended_now();
  power_user_run_action(quillon::testing::test_app(), 'f', false);
  power_user_run_action(quillon::testing::test_app(), 'x', false);
  for (const auto& e : events_.events()) EXPECT_NE(e.event, "power-user-chirp");
  EXPECT_EQ(host::apps_window_order().front().second.frame.width, 500);
}

// A and Q hand the keyboard to the pickers by name; the mode stays
// dispatched while the picker is open, and also while it still works after
// closing (a launch with its login), then gets its overlays back.
TEST_F(PowerUser, AAndQLaunchThePickersAndWaitWhileTheyWork) {
  using quillon::testing::FakeMode;
  using Kind = keyboard::ModalMode::Kind;
  auto calls = std::make_shared<quillon::testing::ModeCalls>();
  auto radial = std::make_shared<FakeMode>("radial_picker", Kind::Overlay, calls);
  auto apps = std::make_shared<FakeMode>("app_picker", Kind::Overlay, calls);
  std::atomic<bool> working{true};
  std::atomic<int> asked{0};
  apps->is_working = [&] {
    ++asked;
    return working.load();
  };
  keyboard::modal_modes_set({radial, apps, power_user_modal_mode()});
  auto& st = power_user_state();
  // The mode's own workers run while it is active: wait for the flag.
  auto until_undispatched = [&] {
    for (int i = 0; i < 5000 && st.dispatched.load(); ++i) std::this_thread::sleep_for(1ms);
    return !st.dispatched.load();
  };
  power_user_enter(quillon::testing::test_app());

  power_user_run_action(quillon::testing::test_app(), 'a', false);
  EXPECT_TRUE(until_undispatched());  // the picker is not open: back at once
  EXPECT_TRUE(st.active.load());

  power_user_run_action(quillon::testing::test_app(), 'Q', false);
  for (int i = 0; i < 5000 && asked.load() < 3; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GE(asked.load(), 3);
  EXPECT_TRUE(st.dispatched.load());  // asked again and again while the launch works
  working.store(false);
  EXPECT_TRUE(until_undispatched());
  EXPECT_TRUE(st.active.load());
  EXPECT_EQ(calls->take(), (std::vector<std::string>{"radial_picker enter from power_user", "app_picker enter from power_user"}));
  for (const auto& e : events_.events()) EXPECT_NE(e.event, "power-user-chirp");
  power_user_exit(quillon::testing::test_app());
  power_user_threads().wait_idle();
  keyboard::modal_modes_set({});
}

// With nothing to list (no radial item, no quick-launch application) A and Q
// only chirp: neither picker is entered and the keyboard is never handed off.
TEST_F(PowerUser, AAndQOnlyChirpWhenThePickerWouldShowNothing) {
  using quillon::testing::FakeMode;
  using Kind = keyboard::ModalMode::Kind;
  auto calls = std::make_shared<quillon::testing::ModeCalls>();
  keyboard::modal_modes_set({std::make_shared<FakeMode>("radial_picker", Kind::Overlay, calls),
                             std::make_shared<FakeMode>("app_picker", Kind::Overlay, calls), power_user_modal_mode()});
  power_user_connect({.radial_options_any = [] { return false; }, .quick_launch_any = [] { return false; }});
  power_user_enter(quillon::testing::test_app());
  power_user_run_action(quillon::testing::test_app(), 'a', false);
  power_user_run_action(quillon::testing::test_app(), 'q', false);
  EXPECT_TRUE(calls->take().empty());
  EXPECT_FALSE(power_user_state().dispatched.load());
  for (const auto& s : states()) EXPECT_EQ(s["dispatched"], false);
  std::vector<std::string> chirps;
  for (const auto& e : events_.events())
    if (e.event == "power-user-chirp") chirps.push_back(e.payload["key"]);
  EXPECT_EQ(chirps, (std::vector<std::string>{"a", "q"}));
  power_user_connect({});
  power_user_exit(quillon::testing::test_app());
  power_user_threads().wait_idle();
  keyboard::modal_modes_set({});
}

// With the hold trigger, letting the key go ends the mode together with what
// it launched, whatever sub-state it is in.
TEST_F(PowerUser, ReleasingTheHoldKeyClosesWhatTheModeLaunched) {
  using quillon::testing::FakeMode;
  using Kind = keyboard::ModalMode::Kind;
  using platform::macos::Key;
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  auto calls = std::make_shared<quillon::testing::ModeCalls>();
  keyboard::modal_modes_set({std::make_shared<FakeMode>("window_picker", Kind::Overlay, calls), power_user_modal_mode()});
  auto& st = power_user_state();
  power_user_enter(quillon::testing::test_app());
  st.dispatched.store(true);
  st.grid_prompt_open.store(true);
  st.hold_key.store(static_cast<uint32_t>(Key(Key::KeyP).code));
  platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyRelease{Key::KeyP}};
  keyboard::HookState hook;
  keyboard::HookFlags flags;
  keyboard::KeyCtx c{Key::KeyP, e, hook, flags};
  EXPECT_EQ(power_user_keys_release(c), keyboard::Verdict::Swallow);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_EQ(calls->take(), (std::vector<std::string>{"window_picker close"}));
  EXPECT_FALSE(power_user_active());
  EXPECT_FALSE(st.grid_prompt_open.load());
  keyboard::modal_modes_set({});
}

// Closing the mode through the registry tears it down: the keyboard drag
// ends, the sub-mode flags clear, the modes it launched close while it has
// handed off (never a layer), and it leaves; a mode that never drew (no
// application handle) only has its flags and its layer cleared.
TEST_F(PowerUser, CloseTearsDownWhatTheModeHasOpen) {
  using quillon::testing::FakeMode;
  using Kind = keyboard::ModalMode::Kind;
  auto calls = std::make_shared<quillon::testing::ModeCalls>();
  keyboard::modal_modes_set({std::make_shared<FakeMode>("madness", Kind::Layer, calls),
                             std::make_shared<FakeMode>("element_hints", Kind::Overlay, calls),
                             std::make_shared<FakeMode>("window_picker", Kind::Overlay, calls),
                             power_user_modal_mode(), std::make_shared<FakeMode>("scroll_keys", Kind::Other, calls)});
  struct Case {
    bool entered, dispatched;
    std::vector<std::string> closed;
  } cases[] = {
      {true, true, {"element_hints close", "window_picker close", "scroll_keys close"}},
      {true, false, {}},
      {false, true, {"element_hints close", "window_picker close", "scroll_keys close"}},
  };
  auto& st = power_user_state();
  for (const auto& c : cases) {
    if (c.entered) {
      power_user_enter(quillon::testing::test_app());
    } else {
      st.app.store(nullptr);
      st.active.store(true);
      keyboard::modal_layer_state().current.store(static_cast<uint8_t>(keyboard::ModalLayer::PowerUser));
    }
    st.dispatched.store(c.dispatched);
    st.grid_shown.store(true);
    st.grid_prompt_open.store(true);
    st.drag.active.store(true);
    keyboard::modal_mode("power_user")->close();
    EXPECT_EQ(calls->take(), c.closed) << c.entered << c.dispatched;
    EXPECT_FALSE(power_user_active());
    EXPECT_FALSE(st.dispatched.load());
    EXPECT_FALSE(st.grid_shown.load() || st.grid_prompt_open.load() || st.drag.active.load());
    EXPECT_EQ(keyboard::modal_layer_state().current.load(), 255);
    EXPECT_EQ(windows::command_overlay_users() & windows::kOverlayUserPowerUser, 0);
  }
  keyboard::modal_mode("power_user")->close();  // not active: nothing happens
  EXPECT_TRUE(calls->take().empty());
  keyboard::modal_modes_set({});
}

}  // namespace
