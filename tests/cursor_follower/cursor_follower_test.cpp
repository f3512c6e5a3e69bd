// The cursor follower: the row beside the pointer (scale, the row above, the
// right and bottom edges), the tracked list, and windows stepping aside
// while a button is held and coming back 500 ms after its release.
#include "cursor_follower/cursor_follower.h"

#include <gtest/gtest.h>

#include "desktop_session_log.h"
#include "platform/host/event.h"
#include "platform/host/event_source.h"
#include "platform/macos/main_thread.h"
#include "shell/windows.h"

namespace quillon::cursor_follower {
namespace {

namespace host = platform::host;
using platform::macos::PixelRect;

const FollowerEntry kCaps{"capslock-indicator", 16, 10, 14, 13, 0, false};
const FollowerEntry kNewline{"newline-indicator", 16, 10, 14, 12, 5, false};
const FollowerEntry kHalf{"halfqwerty-indicator", 16, 10, 18, 16, 10, false};
const FollowerEntry kTabEol{"tab-eol-indicator", 16, -2, 38, 14, 0, true};
const PixelRect kDesktop{0, 0, 1920, 1080};

TEST(FollowerLayout, PlacesTheRowsBesideThePointerWithinTheDesktop) {
  struct Case {
    const char* what;
    std::vector<FollowerEntry> entries;
    int32_t px, py;
    double scale;
    bool aside;
    std::vector<FollowerMove> want;
  } cases[] = {
      {"scale 1", {kCaps, kHalf}, 500, 400, 1.0, false,
       {{"capslock-indicator", 516, 410}, {"halfqwerty-indicator", 533, 410}}},
      {"scale 2", {kCaps, kHalf}, 500, 400, 2.0, false,
       {{"capslock-indicator", 532, 420}, {"halfqwerty-indicator", 566, 420}}},
      {"a scale below 1 counts as 1", {kCaps}, 500, 400, 0.5, false, {{"capslock-indicator", 516, 410}}},
      {"the row above ends 2 pixels over the pointer", {kTabEol}, 500, 400, 1.0, false,
       {{"tab-eol-indicator", 516, 384}}},
      {"both rows start at the same x", {kCaps, kNewline, kTabEol}, 500, 400, 1.0, false,
       {{"capslock-indicator", 516, 410}, {"newline-indicator", 533, 410}, {"tab-eol-indicator", 516, 384}}},
      {"the right edge shifts the row left until it ends at R", {kCaps, kHalf}, 1900, 400, 1.0, false,
       {{"capslock-indicator", 1885, 410}, {"halfqwerty-indicator", 1902, 410}}},
      {"the bottom edge lifts a window", {kCaps}, 500, 1075, 1.0, false, {{"capslock-indicator", 516, 1067}}},
      {"the top edge holds the row above", {kTabEol}, 500, 5, 1.0, false, {{"tab-eol-indicator", 516, 0}}},
      {"aside: right of the desktop at the pointer's height", {kCaps, kTabEol}, 500, 400, 1.0, true,
       {{"capslock-indicator", 2220, 400}, {"tab-eol-indicator", 2220, 400}}},
      {"aside keeps y on the desktop", {kCaps}, 500, 5000, 1.0, true, {{"capslock-indicator", 2220, 1080}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(follower_layout(c.entries, c.px, c.py, c.scale, kDesktop, c.aside), c.want) << c.what;

  // A row wider than the desktop starts at its left edge.
  const PixelRect narrow{100, 0, 120, 1080};
  auto moves = follower_layout({kCaps, kHalf}, 110, 400, 1.0, narrow, false);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].x, 100);
  EXPECT_EQ(moves[1].x, 117);
}

class Follower : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::macos::main_thread_set_poster([](std::function<void()> fn) {
      fn();
      return true;
    });
    core::set_clock(clock_);
    for (const char* label : {"capslock-indicator", "halfqwerty-indicator"}) {
      shell::WindowBuildSpec spec;
      spec.label = label;
      spec.page = std::string(label) + ".html";
      spec.width = 38;
      spec.height = 23;
      ASSERT_TRUE(shell::window_build(spec).ok());
    }
    host::hid_cursor_set({500, 400});
  }
  void TearDown() override {
    button(false);
    cursor_follower_clear();
    (void)cursor_follower_button_check();
    for (const char* label : {"capslock-indicator", "halfqwerty-indicator"}) shell::window_destroy(label);
    core::set_clock(nullptr);
    platform::macos::main_thread_set_poster(nullptr);
  }
  static std::pair<int32_t, int32_t> at(const char* label) {
    auto f = shell::window_find(label)->frame();
    return {f.x, f.y};
  }
  static void button(bool down) {
    auto e = host::event_create_mouse(nullptr, down ? host::kEventLeftMouseDown : host::kEventLeftMouseUp,
                                      {500, 400}, 0);
    host::hid_state_apply(*e);
  }
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
};

TEST_F(Follower, TrackingKeepsOneEntryPerLabelAndPlacesTheWindowAtOnce) {
  cursor_follower_track("capslock-indicator", 10, 14, 13, 0, false);
  EXPECT_EQ(at("capslock-indicator"), std::pair(516, 410));
  cursor_follower_track("capslock-indicator", 20, 14, 13, 7, false);
  auto entries = cursor_follower_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].y_offset, 20);
  EXPECT_EQ(entries[0].order, 7);
  EXPECT_EQ(at("capslock-indicator"), std::pair(516, 420));

  // A label without a window changes nothing.
  cursor_follower_track("chain-indicator", 10, 51, 33, 20, false);
  EXPECT_EQ(cursor_follower_tracked_count(), 1u);

  // The list stays in row order whatever the tracking order.
  cursor_follower_track("halfqwerty-indicator", 10, 18, 16, 10, false);
  cursor_follower_track("capslock-indicator", 10, 14, 13, 0, false);
  entries = cursor_follower_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "capslock-indicator");
  EXPECT_EQ(at("halfqwerty-indicator"), std::pair(533, 410));

  // Untracking re-lays the rest; an unknown label changes nothing.
  cursor_follower_untrack("capslock-indicator");
  EXPECT_EQ(at("halfqwerty-indicator"), std::pair(516, 410));
  cursor_follower_untrack("capslock-indicator");
  EXPECT_EQ(cursor_follower_tracked_count(), 1u);
  cursor_follower_clear();
  EXPECT_EQ(cursor_follower_tracked_count(), 0u);
  EXPECT_TRUE(cursor_follower_entries().empty());
}

TEST_F(Follower, AHeldButtonPutsTheWindowsAsideUntil500MsAfterItsRelease) {
  cursor_follower_track("capslock-indicator", 10, 14, 13, 0, false);
  ASSERT_EQ(at("capslock-indicator"), std::pair(516, 410));

  button(true);
  cursor_follower_press_mark();
  EXPECT_TRUE(cursor_follower_button_check());
  cursor_follower_place(500, 400);
  EXPECT_EQ(at("capslock-indicator"), std::pair(1920 + 300, 400));

  button(false);
  cursor_follower_release_mark();
  EXPECT_FALSE(cursor_follower_button_check()) << "still within 500 ms of the release";
  clock_->advance(std::chrono::milliseconds(499));
  EXPECT_FALSE(cursor_follower_button_check());
  EXPECT_TRUE(cursor_follower_button_active());
  clock_->advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(cursor_follower_button_check());
  cursor_follower_place(500, 400);
  EXPECT_EQ(at("capslock-indicator"), std::pair(516, 410));
}

TEST_F(Follower, LogsTheIndicatorShownLineAndAWindowThatIsMissing) {
  quillon::testing::SessionLogCapture log;
  auto start = clock_->now();
  clock_->advance(std::chrono::milliseconds(42));
  log_indicator_shown("capslock-indicator", true, start);
  log_indicator_shown("newline-indicator", false, clock_->now());
  EXPECT_TRUE(webview_window_missing("chain-indicator"));
  EXPECT_FALSE(webview_window_missing("capslock-indicator"));
  cursor_follower_track("chain-indicator", 10, 51, 33, 20, false);
  const std::string text = log.text();
  EXPECT_NE(text.find("[indicator] indicator shown: capslock-indicator path=webview cold=true request_to_visible_ms=42"),
            std::string::npos) << text;
  EXPECT_NE(text.find("indicator shown: newline-indicator path=webview cold=false request_to_visible_ms=0"),
            std::string::npos) << text;
  EXPECT_NE(text.find("WARN"), std::string::npos);
  EXPECT_NE(text.find("[cursor-follower] activate: window 'chain-indicator' not found"), std::string::npos) << text;
}

}  // namespace
}  // namespace quillon::cursor_follower
