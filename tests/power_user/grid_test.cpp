// The reposition grid and the grid prompt on host windows: G then two
// digits builds a grid into the scratch profile, R shows the stored grid,
// held digits place the front window and move a window already there aside,
// and the watchdog clears digits whose release was lost.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "keyboard/hook_worker_pool.h"
#include "lib/wiring.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/ax/window_frame.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/screen/screen_frames.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "platform/host/apps.h"
#include "platform/host/displays.h"
#include "power_user/dispatcher.h"
#include "power_user/grid_prompt.h"
#include "power_user/key_map.h"
#include "power_user/mode.h"
#include "power_user/reposition.h"
#include "power_user/state.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"
#include "windows/command_overlay.h"
#include "windows/window_access.h"
#include "windows/windows_threads.h"
#include "workspace/scratch.h"
#include "workspace/store.h"

using namespace quillon;
using namespace quillon::power_user;
namespace host = quillon::platform::host;

namespace {

class Grid : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::EventRecorder events_;

  void SetUp() override {
    windows::on_window_ready({{"label", "command-overlay-0"}});
    settings::settings_store_reset_for_testing();
    workspace::workspace_store_reset();
    workspace::workspace_scratch_reset();
    ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  }
  void TearDown() override {
    power_user_exit(quillon::testing::test_app());
    keyboard::hook_worker_pool_wait_idle();
    power_user_threads().wait_idle();
    host::apps_reset();
    host::displays_reset();
    platform::macos::screen_cache_clear();
    workspace::workspace_store_reset();
    workspace::workspace_scratch_reset();
    settings::settings_store_reset_for_testing();
  }

  // One window per application at the given frames (points); the last is in front.
  std::vector<int32_t> windows_at(std::vector<host::HostRect> frames) {
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < frames.size(); ++i) {
      host::AppLaunch l{"com.example.grid" + std::to_string(i), "Grid" + std::to_string(i), "", true};
      host::AppWindowSpec w;
      w.title = "W" + std::to_string(i);
      w.frame = frames[i];
      l.windows.push_back(w);
      auto pid = host::apps_launch(l);
      numbers.push_back(host::apps_by_pid(pid.value())->windows.front().number);
    }
    return numbers;
  }
  static host::HostRect frame_of(int32_t number) {
    for (const auto& [pid, w] : host::apps_window_order())
      if (w.number == number) return w.frame;
    return {};
  }
  std::vector<nlohmann::json> payloads(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_.events())
      if (e.event == event) out.push_back(e.payload);
    return out;
  }
  static void near(const host::HostRect& f, const PixelRect& r, const char* what) {
    EXPECT_TRUE(rect_matches({int32_t(f.x), int32_t(f.y), int32_t(f.width), int32_t(f.height)}, r))
        << what << ": " << f.x << "," << f.y << " " << f.width << "x" << f.height << " vs " << r.x << "," << r.y << " "
        << r.w << "x" << r.h;
  }
  static void enter() { power_user_enter(quillon::testing::test_app()); }
  static void letter(char c) { power_user_run_action(quillon::testing::test_app(), c, false); }
};

TEST_F(Grid, GThenRowsAndColumnsBuildsTheScratchGrid) {
  windows_at({{100, 100, 500, 400}});
  enter();
  letter('g');
  ASSERT_TRUE(power_user_state().grid_prompt_open.load());
  auto prompts = payloads("power-user-grid-prompt");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]["active"], true);
  EXPECT_EQ(prompts[0]["rows"], nullptr);
  EXPECT_EQ(prompts[0]["current"], nullptr);

  grid_builder_save(3, 3);
  grid_builder_save(3, 3);  // a repeat of the held key counts once
  EXPECT_TRUE(power_user_state().grid_prompt_open.load());
  EXPECT_EQ(payloads("power-user-grid-prompt").back()["rows"], 3);
  grid_prompt_digit_release(3);
  grid_builder_save(3, 3);
  EXPECT_FALSE(power_user_state().grid_prompt_open.load());
  EXPECT_EQ(payloads("power-user-grid-prompt").back()["active"], false);
  EXPECT_FALSE(payloads("power-user-grid-prompt").back().contains("rows"));
  ASSERT_TRUE(power_user_state().grid_shown.load());
  EXPECT_EQ(payloads("power-user-grid").back()["cells"].size(), 9u);
  auto scratch = workspace::workspace_scratch_get();
  ASSERT_TRUE(scratch);
  EXPECT_EQ(scratch->id, "__scratch__");
  EXPECT_EQ(scratch->name, "Scratch");
  ASSERT_EQ(scratch->monitorGrids.size(), 1u);
  EXPECT_EQ(scratch->monitorGrids[0].rows, 3u);
  EXPECT_EQ(log_.count("power-user/grid", "grid builder: wrote 3x3 grid for monitor into scratch overlay"), 1);

  // Again: the display's 3x3 shows as current; 4 then 3 is refused, then 2.
  power_user_grid_hide();
  letter('g');
  EXPECT_EQ(payloads("power-user-grid-prompt").back()["current"], "3\u00d73");
  grid_builder_save(4, 4);
  grid_builder_save(3, 3);
  EXPECT_EQ(payloads("power-user-grid-prompt").back()["error"], true);
  EXPECT_EQ(payloads("power-user-grid-prompt").back()["rows"], 4);
  EXPECT_TRUE(power_user_state().grid_prompt_open.load());
  grid_builder_save(2, 2);
  EXPECT_EQ(payloads("power-user-grid").back()["cells"].size(), 8u);
  EXPECT_EQ(workspace::workspace_scratch_get()->monitorGrids.size(), 1u);
  EXPECT_EQ(workspace::workspace_scratch_get()->monitorGrids[0].rows, 4u);

  // R finds the scratch grid for this display.
  power_user_grid_hide();
  letter('r');
  EXPECT_TRUE(power_user_state().grid_shown.load());
  EXPECT_EQ(payloads("power-user-grid").back()["cells"].size(), 8u);
}

// The digits count in the order they were typed, whatever order the
// workers later carry their steps out in; a late redraw leaves the prompt shut.
TEST_F(Grid, DigitsCountInTypedOrderWhateverOrderTheirStepsRun) {
  windows_at({{100, 100, 500, 400}});
  enter();
  letter('g');
  const auto first = grid_prompt_digit(2, 2);
  grid_prompt_digit_release(2);
  const auto second = grid_prompt_digit(3, 3);
  EXPECT_FALSE(power_user_state().grid_prompt_open.load());
  grid_prompt_step_run(second);
  grid_prompt_step_run(first);
  EXPECT_EQ(payloads("power-user-grid-prompt").back()["active"], false);
  ASSERT_EQ(workspace::workspace_scratch_get()->monitorGrids.size(), 1u);
  EXPECT_EQ(workspace::workspace_scratch_get()->monitorGrids[0].rows, 2u);
  EXPECT_EQ(workspace::workspace_scratch_get()->monitorGrids[0].cols, 3u);
  EXPECT_EQ(payloads("power-user-grid").back()["cells"].size(), 6u);
}

TEST_F(Grid, RWithoutAnyProfileChirps) {
  windows_at({{100, 100, 500, 400}});
  enter();
  letter('r');
  EXPECT_FALSE(power_user_state().grid_shown.load());
  EXPECT_FALSE(power_user_state().grid_prompt_open.load());
  ASSERT_FALSE(payloads("power-user-chirp").empty());
  EXPECT_EQ(payloads("power-user-chirp").back()["key"], "r");
}

TEST_F(Grid, TwoDigitsPlaceTheWindowOverTheirSpan) {
  auto w = windows_at({{700, 500, 300, 200}});
  enter();
  ASSERT_TRUE(workspace_grid_layout_apply(w[0], {0, 0, 1800, 900}, {"display-x", "", 3, 3, {}}));
  ASSERT_TRUE(reposition_grid_key_press(2, 2));
  ASSERT_TRUE(reposition_grid_key_press(6, 6));
  EXPECT_FALSE(reposition_grid_key_press(6, 6));  // key repeat
  reposition_grid_emit();
  const auto cells = payloads("power-user-grid").back()["cells"];
  std::vector<int> selected;
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i]["selected"].get<bool>()) selected.push_back(int(i) + 1);
  EXPECT_EQ(selected, (std::vector<int>{2, 3, 5, 6}));
  EXPECT_TRUE(cells[1]["anchor"].get<bool>());
  reposition_grid_digit_release(2);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_TRUE(power_user_state().grid_shown.load());  // 6 is still held
  reposition_grid_digit_release(6);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_FALSE(power_user_state().grid_shown.load());
  EXPECT_TRUE(payloads("power-user-grid").back()["cells"].empty());
  near(frame_of(w[0]), {602, 0, 1198, 596}, "the span of cells 2 and 6");
  EXPECT_TRUE(reposition_recent());
}

// R released while the grid shows ends the pending selection: nothing is
// selected or anchored, a later release of the held digit places nothing and
// the grid stays up for a new choice.
TEST_F(Grid, ReleasingREndsThePendingSelection) {
  auto w = windows_at({{700, 500, 300, 200}});
  enter();
  ASSERT_TRUE(workspace_grid_layout_apply(w[0], {0, 0, 1800, 900}, {"display-x", "", 3, 3, {}}));
  ASSERT_TRUE(reposition_grid_key_press(2, 2));
  ASSERT_TRUE(reposition_grid_key_press(6, 6));
  platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyPress{platform::macos::Key::KeyR}};
  keyboard::HookState hook;
  keyboard::HookFlags flags;
  keyboard::KeyCtx c{platform::macos::Key::KeyR, e, hook, flags};
  EXPECT_EQ(power_user_grid_releases(c), keyboard::Verdict::Continue);
  keyboard::hook_worker_pool_wait_idle();
  auto view = reposition_grid_view();
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->anchor);
  EXPECT_FALSE(view->span_end);
  for (const auto& cell : payloads("power-user-grid").back()["cells"]) {
    EXPECT_FALSE(cell["selected"].get<bool>());
    EXPECT_FALSE(cell["anchor"].get<bool>());
  }
  reposition_grid_digit_release(6);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_TRUE(power_user_state().grid_shown.load());
  near(frame_of(w[0]), {700, 500, 300, 200}, "not moved");
  // A fresh choice after it places the window as usual.
  ASSERT_TRUE(reposition_grid_key_press(1, 1));
  reposition_grid_digit_release(1);
  keyboard::hook_worker_pool_wait_idle();
  EXPECT_FALSE(power_user_state().grid_shown.load());
  near(frame_of(w[0]), {0, 0, 594, 294}, "cell 1");
}

// The program's own main window, focused in front, is a target of its own:
// it carries a window number in the window server's list, the grid places it
// through the shell (size, then position; no Accessibility, no log line).
TEST_F(Grid, TheOwnMainWindowIsPlacedThroughTheShell) {
  lib::wire_platform();
  struct Unwire {
    ~Unwire() {
      platform::macos::desktop_connect({});
      shell::window_destroy("main");
    }
  } unwire;
  windows_at({{700, 500, 300, 200}});
  shell::WindowBuildSpec spec;
  spec.label = "main";
  spec.page = "index.html";
  spec.width = 800;
  spec.height = 600;
  spec.position = std::make_pair(100.0, 100.0);
  if (!shell::window_find("main")) {
    ASSERT_TRUE(shell::window_build(spec).ok());
  }
  auto main = shell::window_find("main");
  main->show();
  main->set_focus();
  host::apps_own_activate();
  const int32_t number = main->number();
  EXPECT_GT(number, 0);
  EXPECT_EQ(platform::macos::frontmost_window_number(), number);
  const auto listed = platform::macos::window_frame_points_by_id(number);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->width, main->frame().width);
  enter();
  EXPECT_EQ(focused_target_window(), number);

  ASSERT_TRUE(workspace_grid_layout_apply(number, {0, 0, 1800, 900}, {"display-x", "", 3, 3, {}}));
  ASSERT_TRUE(reposition_grid_key_press(5, 5));
  reposition_grid_digit_release(5);
  keyboard::hook_worker_pool_wait_idle();
  const auto f = main->frame();
  EXPECT_TRUE(rect_matches({f.x, f.y, f.width, f.height}, {602, 302, 594, 294}))
      << f.x << "," << f.y << " " << f.width << "x" << f.height;
  EXPECT_TRUE(platform::macos::ax_set_window_frame(static_cast<uint32_t>(number), 10, 20, 640, 480));
  EXPECT_EQ(main->frame().x, 10);
  EXPECT_EQ(main->frame().height, 480);
  EXPECT_EQ(log_.text().find("set_frame id=" + std::to_string(number)), std::string::npos);
}

TEST_F(Grid, AWindowInTheTargetCellMovesAside) {
  // Cells of 3x3 over 1800x900 with gap 8: w 594, h 294.
  auto w = windows_at({{0, 0, 594, 294}, {900, 500, 300, 200}});
  enter();
  ASSERT_TRUE(workspace_grid_layout_apply(w[1], {0, 0, 1800, 900}, {"display-x", "", 3, 3, {}}));
  ASSERT_TRUE(reposition_grid_key_press(1, 1));
  reposition_grid_digit_release(1);
  keyboard::hook_worker_pool_wait_idle();
  near(frame_of(w[1]), {0, 0, 594, 294}, "the placed window");
  near(frame_of(w[0]), {0, 302, 594, 294}, "the occupant in the nearest free cell");

  // With one cell and no free one the two windows swap.
  ASSERT_TRUE(workspace_grid_layout_apply(w[0], {0, 0, 594, 294}, {"display-x", "", 1, 1, {}}));
  ASSERT_TRUE(reposition_grid_key_press(1, 1));
  reposition_grid_digit_release(1);
  keyboard::hook_worker_pool_wait_idle();
  near(frame_of(w[0]), {0, 0, 594, 294}, "swapped in");
  near(frame_of(w[1]), {0, 302, 594, 294}, "swapped out");
}

// R in the grid moves it to the next display's stored grid; one that cannot
// be laid out (a hand-edited file with no rows) chirps and leaves the grid
// where it was, ready for the next R.
TEST_F(Grid, RMovesTheGridToTheNextDisplayOrChirpsWhenItsGridHasNoCells) {
  host::HostDisplay left, right;
  left.id = 1;
  left.frame = {0, 0, 1920, 1080};
  right.id = 2;
  right.frame = {1920, 0, 1920, 1080};
  ASSERT_TRUE(host::displays_replace({left, right}).ok());
  platform::macos::screen_cache_clear();  // the work areas are cached for a while
  auto n = windows_at({{100, 100, 600, 400}});
  const auto targets = display_targets(n[0]);
  ASSERT_EQ(targets.size(), 2u);
  workspace::WorkspaceProfile scratch;
  scratch.id = workspace::kScratchProfileId;
  scratch.name = workspace::kScratchProfileName;
  scratch.monitorGrids = {workspace::MonitorGrid{targets[0].id, targets[0].name, 2, 2, {}},
                          workspace::MonitorGrid{targets[1].id, targets[1].name, 1, 3, {}}};
  ASSERT_TRUE(workspace::workspace_scratch_set(scratch).ok());
  enter();
  letter('r');
  ASSERT_TRUE(reposition_grid_view());
  EXPECT_EQ(reposition_grid_view()->label, targets[0].id);
  reposition_grid_next_display();
  ASSERT_TRUE(reposition_grid_view());
  EXPECT_EQ(reposition_grid_view()->label, targets[1].id);
  EXPECT_EQ(reposition_grid_view()->cells.size(), 3u);
  EXPECT_EQ(reposition_grid_view()->area.x, 1920);

  scratch.monitorGrids[0].rows = 0;
  ASSERT_TRUE(workspace::workspace_scratch_set(scratch).ok());
  for (int i = 0; i < 2; ++i) reposition_grid_next_display();
  EXPECT_EQ(reposition_grid_view()->label, targets[1].id);
  // Each overlay (one per display) hears the chirp: count one overlay's.
  size_t chirps = 0;
  for (const auto& e : events_.events())
    chirps += e.event == "power-user-chirp" && e.payload["key"] == "r" && e.target == "command-overlay-0";
  EXPECT_EQ(chirps, 2u);
}

TEST_F(Grid, StrandedDigitsAndOutOfOrderDrawings) {
  quillon::testing::ManualClockScope clock;
  // The mode's own threads sleep on this clock: leave the mode and run them
  // out before the clock goes, or they would sleep past the test.
  struct LeaveWhileTheClockStands {
    quillon::testing::ManualClockScope& clock;
    ~LeaveWhileTheClockStands() {
      power_user_exit(quillon::testing::test_app());
      for (int i = 0; i < 2000 && !(power_user_threads().idle() && windows::windows_threads().idle()); ++i) {
        clock.clock().advance(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  } leave{clock};
  auto w = windows_at({{100, 100, 300, 200}});
  enter();
  ASSERT_TRUE(workspace_grid_layout_apply(w[0], {0, 0, 900, 900}, {"display-x", "", 3, 3, {}}));
  ASSERT_TRUE(reposition_grid_key_press(4, 4));
  // Two drawings posted for one change: only one goes out.
  const size_t before = payloads("power-user-grid").size();
  reposition_grid_emit();
  reposition_grid_emit();
  EXPECT_EQ(payloads("power-user-grid").size(), before + 1);
  // The release was lost: too recent at first, then three passes clear it.
  for (int i = 0; i < 3; ++i) reposition_grid_watchdog_pass();
  EXPECT_TRUE(reposition_grid_view()->anchor);
  clock.clock().advance(kStrandedDigitAge);
  reposition_grid_watchdog_pass();
  reposition_grid_watchdog_pass();
  EXPECT_TRUE(reposition_grid_view()->anchor);
  reposition_grid_watchdog_pass();
  EXPECT_FALSE(reposition_grid_view()->anchor);
  EXPECT_TRUE(power_user_state().grid_shown.load());
  EXPECT_EQ(log_.count("power-user", "reposition: stranded gesture dropped (keys=[4] physically up AND no auto-repeat "
                                     "for >1800ms — release events lost)"),
            1);
  // A stale slot is also cleared by the next digit press.
  ASSERT_TRUE(reposition_grid_key_press(1, 1));
  clock.clock().advance(kStrandedDigitAge);
  ASSERT_TRUE(reposition_grid_key_press(2, 2));
  EXPECT_EQ(reposition_grid_view()->anchor, 0u);
  EXPECT_EQ(reposition_grid_view()->span_end, 1u);
  // Slot 1 was cleared as stale: pressing it again counts.
  EXPECT_TRUE(reposition_grid_key_press(1, 1));
}

}  // namespace
