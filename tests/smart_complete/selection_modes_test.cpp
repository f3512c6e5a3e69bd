// Selecting with the mouse: whether a selection opens SmartComplete, the key
// sequences of the three modes as the host receives them, the deferred
// single-button job, and the router's empowered-mouse press and
// drag/double-click release steps.
#include <gtest/gtest.h>

#include <thread>

#include "app/logger.h"
#include "fixture.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/runtime/settings_apply.h"
#include "smart_complete/selection_modes.h"
#include "smart_complete/selection_steps.h"
#include "smart_complete/selection_trigger.h"
#include "support/console_capture.h"
#include "support/instant_clock.h"

namespace quillon::smart_complete {
namespace {

namespace host = platform::host;
namespace mac = platform::macos;
using keyboard::Verdict;
using std::chrono::milliseconds;

constexpr uint16_t kLeftCommand = 55;

struct Key {
  int64_t code;
  bool down;
  uint64_t flags;
  bool operator==(const Key&) const = default;
};

class Selection : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_ = std::make_shared<quillon::testing::InstantClock>(core::WallTime{});
    core::set_clock(clock_);
    keyboard::KeyboardParts parts;
    parts.session_verified = [] { return true; };
    parts.frontmost_window = [] { return std::optional<keyboard::FrontWindow>({"com.example.editor", "Editor", 321}); };
    parts.focused_window_title = [] { return std::optional<std::string>("Draft"); };
    keyboard::keyboard_connect(std::move(parts));
    settings::hotswap_flag().store(false);
    trigger_running().store(false);
    selection_state().token.store(0);
    selection_state().in_progress.store(false);
    host::event_post_record(true);
    (void)host::event_post_take_recorded();
  }
  void TearDown() override {
    keyboard::hook_worker_pool_wait_idle();
    host::event_post_record(false);
    host::events_fail_creation(false);
    keyboard::keyboard_connect({});
    settings::hotswap_flag().store(false);
    trigger_running().store(false);
    core::set_clock(nullptr);
    StoreTest::TearDown();
  }
  std::vector<Key> keys_posted() {
    host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr));
    std::vector<Key> out;
    for (auto& p : host::event_post_take_recorded()) {
      if (!p.event) continue;
      auto t = p.event->type();
      if (t == host::kEventKeyDown || t == host::kEventKeyUp)
        out.push_back({p.event->integer_field(host::kFieldKeyboardKeycode), t == host::kEventKeyDown, p.event->flags()});
      if (t == host::kEventLeftMouseDown || t == host::kEventLeftMouseUp)
        out.push_back({-1, t == host::kEventLeftMouseDown, 0});
    }
    return out;
  }

  std::shared_ptr<quillon::testing::InstantClock> clock_;
};

TEST_F(Selection, WhenASelectionOpensSmartComplete) {
  const std::string modes[] = {"select_line", "select_to_start", "select_to_end", "other"};
  struct Row {
    const char* what;
    bool mode_on;
    const char* setting;  // null: settings unreadable
    std::vector<bool> opens;
  };
  const Row rows[] = {
      {"Didivovuv mode off", false, "all", {false, false, false, false}},
      {"unreadable settings", true, nullptr, {true, false, false, false}},
      {"none", true, "none", {false, false, false, false}},
      {"all", true, "all", {true, true, true, false}},
      {"whole_line", true, "whole_line", {true, false, false, false}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    settings::settings_store_reset_for_testing();
    settings::hotswap_flag().store(r.mode_on);
    if (r.setting) change_settings([&](settings::Settings& s) { s.didivovuvSmartEditorTrigger = r.setting; });
    else settings::settings_snapshot_poison_for_testing();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(selection_opens_smartcomplete(modes[i]), r.opens[i]) << modes[i];
  }
  settings::settings_store_reset_for_testing();
}

TEST_F(Selection, KeySequencesOfTheModes) {
  const uint64_t cmd = kSelectKeyFlags, shift = kSelectShiftFlag;
  EXPECT_TRUE(select_current_line());
  EXPECT_EQ(keys_posted(), (std::vector<Key>{{123, true, cmd}, {123, false, cmd}, {124, true, cmd | shift}, {124, false, cmd | shift}}));
  EXPECT_EQ(clock_->sleeps_of_this_thread(), std::vector<milliseconds>{kSelectKeyGap});

  struct Row {
    const char* action;
    std::vector<Key> keys;
  };
  const Row rows[] = {
      {"select_to_start", {{123, true, cmd | shift}, {123, false, cmd | shift}}},
      {"select_to_end", {{124, true, cmd | shift}, {124, false, cmd | shift}}},
      {"select_word", {}},  // not a mode: the waits only
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.action);
    clock_->clear_sleeps();
    SelectionJob job;
    job.action = r.action;
    job.injecting = std::make_shared<mac::SyntheticInputScope>();
    selection_state().in_progress.store(true);
    selection_mode_job(job);
    EXPECT_EQ(keys_posted(), r.keys);
    EXPECT_EQ(clock_->sleeps_of_this_thread(), (std::vector<milliseconds>{kNoClickWait, kAfterSelect}));
    EXPECT_FALSE(selection_state().in_progress.load());
    EXPECT_FALSE(mac::synthetic_input_state().active.load());
  }

  // The first key fails: the second is never sent.
  clock_->clear_sleeps();
  host::events_fail_creation(true);
  EXPECT_FALSE(select_current_line());
  host::events_fail_creation(false);
  EXPECT_TRUE(keys_posted().empty());
  EXPECT_TRUE(clock_->sleeps_of_this_thread().empty());
}

TEST_F(Selection, DeferredJobOnTheManualClock) {
  auto manual = std::make_shared<core::ManualClock>();
  core::set_clock(manual);
  auto& st = selection_state();
  auto start = [&](const std::string& action, uint32_t token) {
    {
      std::lock_guard g(st.mu);
      st.pending_action = action;
    }
    st.token.store(token);
    return st.generation.fetch_add(1) + 1;
  };
  struct Row {
    const char* what;
    const char* action;
    bool second_press;
    std::vector<Key> keys;
  };
  const uint64_t cs = kSelectKeyFlags | kSelectShiftFlag;
  const Row rows[] = {
      {"a second press within 60 ms", "select_to_end", true, {}},
      {"none does nothing", "none", false, {}},
      {"alone, the single action runs after a click", "select_to_end", false,
       {{-1, true, 0}, {-1, false, 0}, {124, true, cs}, {124, false, cs}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    uint64_t gen = start(r.action, 1);
    std::thread job([gen] { selection_action_deferred_job(nullptr, gen, 1); });
    ASSERT_TRUE(manual->await_thread_waiting(job.get_id(), milliseconds(5000)));
    if (r.second_press) st.generation.fetch_add(1);
    manual->advance(kDualWait);
    job.join();
    // The selection job (if any) runs on the pool: move its waits along.
    for (int i = 0; i < 20000 && !keyboard::hook_worker_pool_idle(); ++i) {
      manual->advance(milliseconds(10));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    keyboard::hook_worker_pool_wait_idle();
    EXPECT_EQ(keys_posted(), r.keys);
    EXPECT_FALSE(st.in_progress.load());
    EXPECT_FALSE(mac::synthetic_input_state().active.load());
  }
}

TEST_F(Selection, EmpoweredMousePress) {
  quillon::testing::ConsoleCapture console;
  app::log_set_min_level(app::LogLevel::Debug);
  app::session_log_init();
  change_settings([](settings::Settings& s) {
    s.empoweredMouseEnabled = true;
    s.empoweredMouseLeftAction = "select_line";
    s.empoweredMouseRightAction = "select_to_end";
  });
  keyboard::HookState st;
  keyboard::HookFlags flags;
  auto press = [&](mac::Button b) {
    keyboard::ButtonCtx c{b, st, flags};
    return empowered_mouse_step(c);
  };
  auto release = [&](mac::Button b) {
    keyboard::ButtonCtx c{b, st, flags};
    return swallowed_press_releases_step(c);
  };
  // Without Command nothing happens.
  EXPECT_EQ(press(mac::Button::Left), Verdict::Continue);
  ASSERT_TRUE(mac::post_modifier_key_event(kLeftCommand, 0x100000).ok());
  (void)keys_posted();

  // Left: the click passes, the line is selected.
  EXPECT_EQ(press(mac::Button::Left), Verdict::Pass);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_EQ(keys_posted().size(), 4u);
  EXPECT_EQ(release(mac::Button::Left), Verdict::Continue);
  // Right: swallowed with its release, a click first.
  EXPECT_EQ(press(mac::Button::Right), Verdict::Swallow);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_EQ(keys_posted().size(), 4u);  // the left click and the two key events
  EXPECT_EQ(release(mac::Button::Right), Verdict::Swallow);
  EXPECT_EQ(release(mac::Button::Right), Verdict::Continue);
  auto out = console.out();
  EXPECT_NE(out.find("[EmpoweredMouse] Ctrl+Left detected, action: select_line\n"), std::string::npos);
  EXPECT_NE(out.find("[EmpoweredMouse] Ctrl+Right detected, action: select_to_end\n"), std::string::npos);

  // Both buttons together: the first waits as the pending press, the second
  // runs the dual action; both releases are swallowed and the pending one's
  // deferred job finds its press consumed.
  change_settings([](settings::Settings& s) {
    s.empoweredMouseDualAction = "select_to_start";
    s.empoweredMouseRightAction = "none";
  });
  auto manual = std::make_shared<core::ManualClock>();
  core::set_clock(manual);  // the pending press waits until the test moves time
  EXPECT_EQ(press(mac::Button::Left), Verdict::Swallow);
  EXPECT_EQ(press(mac::Button::Right), Verdict::Swallow);
  for (int i = 0; i < 20000 && !keyboard::hook_worker_pool_idle(); ++i) {
    manual->advance(milliseconds(10));
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  keyboard::hook_worker_pool_wait_idle();
  core::set_clock(clock_);
  const uint64_t cs = kSelectKeyFlags | kSelectShiftFlag;
  EXPECT_EQ(keys_posted(), (std::vector<Key>{{-1, true, 0}, {-1, false, 0}, {123, true, cs}, {123, false, cs}}));
  EXPECT_EQ(release(mac::Button::Left), Verdict::Swallow);
  EXPECT_EQ(release(mac::Button::Right), Verdict::Swallow);
  EXPECT_NE(console.out().find("[EmpoweredMouse] Ctrl+Left&Right (together), action: select_to_start\n"), std::string::npos);
  change_settings([](settings::Settings& s) { s.empoweredMouseDualAction = "none"; });

  // Values no build of the program acts on (an older page wrote these) read
  // as "none": the click goes through to the application and nothing waits.
  change_settings([](settings::Settings& s) {
    s.empoweredMouseLeftAction = "whole_line";
    s.empoweredMouseRightAction = "cursor_to_end";
    s.empoweredMouseDualAction = "start_to_cursor";
  });
  EXPECT_EQ(press(mac::Button::Left), Verdict::Continue);
  EXPECT_EQ(press(mac::Button::Right), Verdict::Continue);
  EXPECT_FALSE(selection_state().in_progress.load());
  EXPECT_EQ(selection_state().token.load(), 0u);
  EXPECT_EQ(release(mac::Button::Right), Verdict::Continue);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_TRUE(keys_posted().empty());
  change_settings([](settings::Settings& s) {
    s.empoweredMouseLeftAction = "select_line";
    s.empoweredMouseRightAction = "none";
    s.empoweredMouseDualAction = "none";
  });

  // A window rule that turns the empowered mouse off for the editor.
  change_settings([](settings::Settings& s) {
    s.windowRulesEnabled = true;
    settings::WindowRule rule;
    rule.id = "r";
    rule.matcher.className = "com.example.editor";
    rule.matcher.matchType = "class_only";
    rule.empoweredMouseEnabled = false;
    s.windowRules = {rule};
  });
  EXPECT_EQ(press(mac::Button::Left), Verdict::Continue);
  EXPECT_FALSE(selection_state().in_progress.load());
  EXPECT_NE(quillon::testing::read_file(*app::session_log_path())
                .find("[empowered-mouse] stood down by window rule exe=Editor class=com.example.editor"),
            std::string::npos);
  ASSERT_TRUE(mac::post_modifier_key_event(kLeftCommand, 0).ok());
  (void)keys_posted();
  app::session_log_reset_for_testing();
  app::log_set_min_level(app::LogLevel::Info);
}

TEST_F(Selection, DragAndDoubleClickRelease) {
  quillon::testing::ConsoleCapture console;
  app::log_set_min_level(app::LogLevel::Debug);
  app::session_log_init();
  change_settings([](settings::Settings& s) { s.didivovuvEnabled = true; });
  // Time moves only when the test moves it (background threads that sleep
  // must not age the clicks).
  auto manual = std::make_shared<core::ManualClock>();
  core::set_clock(manual);
  keyboard::HookState st;
  keyboard::HookFlags flags;
  // A press at (100, 100), held `held`, released `dx` pixels to the right.
  auto gesture = [&](double dx, milliseconds held) {
    st.press_x = st.press_y = 100;
    st.press_at = manual->now() - held;
    st.pointer_x = 100 + dx;
    st.pointer_y = 100;
    keyboard::ButtonCtx c{mac::Button::Left, st, flags};
    bool before = trigger_running().load();
    EXPECT_EQ(drag_and_word_select_step(c), Verdict::Pass);
    bool started = !before && trigger_running().load();
    // A run started: move its waits along until it is done.
    for (int i = 0; i < 20000 && !keyboard::hook_worker_pool_idle(); ++i) {
      manual->advance(milliseconds(10));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    keyboard::hook_worker_pool_wait_idle();
    return started;
  };
  struct Row {
    const char* what;
    const char* gate;
    double dx;
    milliseconds held;
    bool run;
  };
  const Row rows[] = {
      {"9.9 px is a click", "all", 9.9, milliseconds(400), false},
      {"10 px held 100 ms is a drag", "all", 10, milliseconds(100), true},
      {"10 px held 99 ms is a click", "all", 10, milliseconds(99), false},
      {"backward refuses a drag to the right", "backward", 40, milliseconds(200), false},
      {"backward takes one to the left", "backward", -40, milliseconds(200), true},
      {"forward takes one to the right", "forward", 40, milliseconds(200), true},
      {"none refuses every drag", "none", 40, milliseconds(200), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    change_settings([&](settings::Settings& s) { s.didivovuvDragTrigger = r.gate; });
    manual->advance(milliseconds(1000));  // outside the quiet period and any double click
    st.release_at.reset();
    EXPECT_EQ(gesture(r.dx, r.held), r.run);
    EXPECT_FALSE(st.press_at);
  }
  EXPECT_NE(quillon::testing::read_file(*app::session_log_path()).find("[didivovuv] drag suppressed by direction gate (dx=40px)"),
            std::string::npos);

  // Two clicks within 500 ms and 10 px: a word select; within 300 ms of the
  // end of a run the gesture passes without a new one.
  change_settings([](settings::Settings& s) { s.didivovuvDragTrigger = "all"; });
  manual->advance(milliseconds(1000));
  EXPECT_FALSE(gesture(0, milliseconds(50)));
  EXPECT_TRUE(st.release_at);
  EXPECT_TRUE(gesture(2, milliseconds(50)));
  EXPECT_NE(console.out().find("[Didivovuv] Double-click word-select detected\n"), std::string::npos);
  EXPECT_NE(console.out().find("[Didivovuv] Drag-select detected: distance=10.0px, duration=100ms\n"), std::string::npos);
  manual->advance(milliseconds(1000));
  smartcomplete_trigger_finished();
  manual->advance(milliseconds(299));
  EXPECT_FALSE(gesture(50, milliseconds(200)));
  manual->advance(milliseconds(1));
  EXPECT_TRUE(gesture(50, milliseconds(200)));
  app::session_log_reset_for_testing();
  app::log_set_min_level(app::LogLevel::Info);
}

}  // namespace
}  // namespace quillon::smart_complete
