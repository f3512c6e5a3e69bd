// The window list and its join with Accessibility, window frames set through
// Accessibility and the focused window's title, against the host's simulated
// applications. Settle waits run on a ManualClock the test advances.
#include <gtest/gtest.h>

#include <future>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "platform/host/accessibility.h"
#include "platform/host/apps.h"
#include "platform/host/window_list.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/ax/focused_title.h"
#include "platform/macos/ax/window_frame.h"
#include "platform/macos/ax/window_list.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

host::AppWindowSpec win(std::string title, host::HostRect frame) {
  host::AppWindowSpec w;
  w.title = std::move(title);
  w.frame = frame;
  return w;
}

int32_t launch(std::string bundle, std::vector<host::AppWindowSpec> windows, bool focus = true) {
  host::AppLaunch l;
  l.bundle_id = bundle;
  l.name = bundle;
  l.focus = focus;
  l.windows = std::move(windows);
  auto pid = host::apps_launch(l);
  EXPECT_TRUE(pid.ok());
  return *pid;
}

class AxWindows : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  void SetUp() override {
    host::apps_reset();
    host::window_list_clear_extras();
    standard_window_cache_clear();
    core::set_clock(clock_);
  }
  void TearDown() override {
    core::set_clock(nullptr);
    host::apps_reset();
    host::window_list_clear_extras();
  }
  template <typename F>
  auto drive(F fn) {
    auto fut = std::async(std::launch::async, fn);
    while (fut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (clock_->await_waiters(1, std::chrono::milliseconds(20))) clock_->advance(kFrameSettlePoll);
    }
    return fut.get();
  }
  int32_t number_of(int32_t pid, size_t i) { return host::apps_by_pid(pid)->windows.at(i).number; }
};

TEST_F(AxWindows, WindowListFilters) {
  int32_t pid = launch("com.example.a", {win("Big", {0, 0, 400, 300}), win("Narrow", {0, 0, 39, 300})});
  auto extra = [](int32_t n, std::optional<int32_t> layer, std::optional<double> alpha) {
    host::HostWindowDescription d;
    d.number = n;
    d.owner_pid = 7;
    d.owner_name = "Other";
    d.layer = layer;
    d.alpha = alpha;
    d.bounds = host::HostRect{0, 0, 100, 100};
    host::window_list_add_extra(d);
  };
  extra(9001, 0, 0.01);          // nearly transparent: out
  extra(9002, 25, 1.0);          // status layer: out
  extra(9003, 0, std::nullopt);  // no alpha key: in
  extra(9004, std::nullopt, 1.0);  // unreadable layer: out
  std::vector<int32_t> numbers;
  for (const auto& e : cg_window_list(kCgListExcludeDesktop, 0)) numbers.push_back(e.window_number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{9003, number_of(pid, 0)}));
  auto big = window_info_by_id(number_of(pid, 0));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->right, 400);
  EXPECT_EQ(big->bottom, 300);
  EXPECT_EQ(big->owner_pid, pid);
  EXPECT_FALSE(window_info_by_id(0));
}

TEST_F(AxWindows, OnscreenListKeepsStandardWindowsOfOtherAppsAndSnapshotsThem) {
  auto dialog = win("Find", {10, 10, 200, 100});
  dialog.subrole = "AXDialog";
  auto minimized = win("Hidden", {10, 10, 300, 300});
  minimized.minimized = true;
  int32_t a = launch("com.example.a", {win("Doc", {0, 0, 500, 400}), dialog, minimized});
  int32_t b = launch("com.example.b", {win("", {600, 0, 500, 400})});
  auto list = list_onscreen_windows();
  ASSERT_EQ(list.size(), 3u);
  // b is frontmost, so its window leads; a's standard windows follow in Accessibility order.
  EXPECT_EQ(list[0].owner_pid, b);
  EXPECT_EQ(list[0].title, "");
  EXPECT_EQ(list[1].title, "Doc");
  EXPECT_EQ(list[2].title, "Hidden");
  EXPECT_TRUE(list[2].minimized);
  auto snap = window_list_snapshot();
  EXPECT_EQ(snap.size(), 3u);
  EXPECT_TRUE(snap.at(number_of(a, 2)).first);
  EXPECT_TRUE(window_is_standard(number_of(a, 0)));
  EXPECT_FALSE(window_is_standard(number_of(a, 1)));
  EXPECT_TRUE(window_is_foreign_standard(number_of(b, 0)));
  EXPECT_FALSE(window_is_foreign_standard(0));
}

TEST_F(AxWindows, StandardCacheFillsPerApplicationAndEmptiesPastItsLimit) {
  std::vector<host::AppWindowSpec> many(kStandardCacheLimit + 1, win("w", {0, 0, 100, 100}));
  int32_t a = launch("com.example.a", many);
  int32_t first = number_of(a, 0);
  EXPECT_TRUE(window_is_standard(first));
  EXPECT_EQ(standard_window_cache_size(), kStandardCacheLimit + 1);  // one query cached them all
  int32_t b = launch("com.example.b", {win("b", {0, 0, 100, 100})});
  int32_t other = number_of(b, 0);
  host::apps_reset();
  EXPECT_TRUE(window_is_standard(first));  // a cached answer outlives the window
  launch("com.example.b", {win("b", {0, 0, 100, 100})});
  EXPECT_FALSE(window_is_standard(other));  // gone and not cached: false, nothing stored
  int32_t c = launch("com.example.c", {win("c", {0, 0, 100, 100})});
  EXPECT_TRUE(window_is_standard(number_of(c, 0)));
  EXPECT_EQ(standard_window_cache_size(), 1u);  // over the limit: emptied before storing
}

TEST_F(AxWindows, OwnerAtPointSkipsTheDock) {
  int32_t a = launch("com.example.a", {win("Doc", {0, 0, 500, 400})});
  host::HostWindowDescription dock;
  dock.number = 5;
  dock.owner_pid = 77;
  dock.owner_name = "Dock";
  dock.layer = 20;
  dock.bounds = host::HostRect{0, 300, 1920, 100};
  host::window_list_add_extra(dock);
  EXPECT_EQ(window_owner_pid_at_point(100, 350), a);
  EXPECT_EQ(window_owner_pid_at_point(1000, 350), std::nullopt);

  uint64_t first = click_owner_next_generation();
  uint64_t second = click_owner_next_generation();
  click_owner_refresh_job(100, 100, first);  // overtaken: stores nothing
  EXPECT_NE(click_owner().second, first);
  click_owner_refresh_job(100, 100, second);
  EXPECT_EQ(click_owner(), (std::pair<int32_t, uint64_t>{a, second}));
}

TEST_F(AxWindows, SetFrameExactly) {
  int32_t a = launch("com.example.a", {win("Doc", {0, 0, 500, 400})});
  int32_t n = number_of(a, 0);
  EXPECT_TRUE(drive([n] { return ax_set_window_frame(n, 100, 50, 800, 600); }));
  auto f = window_frame_points_by_id(n);
  EXPECT_EQ(f, (PointFrame{100, 50, 800, 600}));
  // One pass, no retry: position, size, position.
  auto input = host::apps_by_pid(a)->input;
  std::string p = "position " + std::to_string(n) + " 100,50", z = "size " + std::to_string(n) + " 800x600";
  EXPECT_EQ(input, (std::vector<std::string>{p, z, p}));
}

TEST_F(AxWindows, MinimumSizeIsPulledBackInsideTheWorkArea) {
  auto w = win("Doc", {0, 0, 500, 400});
  w.min_width = 900;
  w.minimized = true;
  int32_t a = launch("com.example.a", {w});
  ASSERT_TRUE(host::apps_set_enhanced_ui(a, true));
  int32_t n = number_of(a, 0);
  EXPECT_TRUE(drive([n] { return ax_set_window_frame(n, 1500, 100, 300, 200); }));
  auto f = window_frame_points_by_id(n);
  // 1500 + 900 overhangs the 1920-point screen: moved left by the overhang.
  EXPECT_EQ(f, (PointFrame{1020, 100, 900, 200}));
  auto app = host::apps_by_pid(a);
  EXPECT_FALSE(app->windows[0].minimized);
  EXPECT_TRUE(app->enhanced_ui);  // switched back on
  auto text = log_.text();
  EXPECT_NE(text.find("req=(1500,100 300x200) got=(1020,100 900x200) eui_toggled=true retries=0"), std::string::npos)
      << text;
  EXPECT_NE(text.find(" min-size"), std::string::npos);
}

TEST_F(AxWindows, UnknownWindowIsFalseWithoutALogLine) {
  EXPECT_FALSE(drive([] { return ax_set_window_frame(424242, 0, 0, 100, 100); }));
  EXPECT_EQ(log_.text().find("set_frame"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(AxWindows, FocusedWindowTitleIsKeptHalfASecondAndNotAskedOfASlowApplication) {
  focused_window_title_cache_clear();
  const int32_t pid = launch("com.example.mail", {win("Mail: Inbox (3)", {0, 0, 400, 300})});
  EXPECT_FALSE(focused_window_title(0));
  EXPECT_FALSE(focused_window_title(-1));

  EXPECT_EQ(focused_window_title(pid), "Mail: Inbox (3)");
  const int calls = host::ax_call_count();
  clock_->advance(kFocusedTitleCacheLife - std::chrono::milliseconds(1));
  EXPECT_EQ(focused_window_title(pid), "Mail: Inbox (3)");
  EXPECT_EQ(host::ax_call_count(), calls) << "a second read within 500 ms is the kept answer";
  clock_->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(focused_window_title(pid), "Mail: Inbox (3)");
  EXPECT_GT(host::ax_call_count(), calls) << "after 500 ms the title is read again";

  // An application whose queries were slow or failed lately is not asked.
  focused_window_title_cache_clear();
  ax_mark_missed(pid);
  const int before = host::ax_call_count();
  EXPECT_FALSE(focused_window_title(pid));
  EXPECT_EQ(host::ax_call_count(), before);
  ax_clear_missed(pid);

  // One that answers after 300 ms is past the 0.15 s messaging timeout.
  host::AppLaunch slow;
  slow.bundle_id = "com.example.slow";
  slow.name = "Slow";
  slow.focus = true;
  slow.windows = {win("Slow window", {0, 0, 400, 300})};
  slow.options.ax_delay_ms = 300;
  auto slow_pid = host::apps_launch(slow);
  ASSERT_TRUE(slow_pid.ok());
  EXPECT_FALSE(drive([&] { return focused_window_title(*slow_pid); }));
}

}  // namespace
