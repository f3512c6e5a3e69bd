// The release of a power-user drag: a screenshot of the rectangle onto the
// pasteboard as a PNG item, and the replayed left-button drag, which always
// releases a button it pressed. Waits go through a test clock whose sleeps
// return at once and can act at a given sleep.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "platform/host/displays.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/host/pasteboard.h"
#include "platform/host/screen_images_png.h"
#include "platform/macos/macos_threads.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/screen/screen_frames.h"
#include "platform/macos/vision/region_screenshot.h"
#include "platform/macos/workspace/desktop_parts.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

// Sleeps return at once; `on_sleep` runs before the n-th sleep returns (from 1).
class StepClock final : public core::Clock {
 public:
  std::function<void(int n)> on_sleep;
  core::SteadyTime now() override { std::lock_guard g(mu_); return core::SteadyTime{} + elapsed_; }
  core::WallTime utc_now() override { return core::WallTime{} + std::chrono::hours(24 * 365 * 56); }
  void sleep_for(std::chrono::nanoseconds d) override {
    int n;
    {
      std::lock_guard g(mu_);
      elapsed_ += d;
      n = ++sleeps_;
    }
    if (on_sleep) on_sleep(n);
  }
  bool wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, core::SteadyTime,
                  const std::function<bool()>& pred) override {
    cv.wait_for(lk, std::chrono::milliseconds(1), pred);
    return pred();
  }
 private:
  std::mutex mu_;
  std::chrono::nanoseconds elapsed_{0};
  int sleeps_ = 0;
};

class DragRelease : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<StepClock> clock_ = std::make_shared<StepClock>();
  PowerUserDragState drag_;
  DragFeedback feedback_;
  std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<nlohmann::json> payloads_;

  void SetUp() override {
    core::set_clock(clock_);
    host::general_pasteboard_host().reset();
    host::displays_reset();
    display_cache_clear();
    screen_cache_clear();
    auto note = [this](std::string s) {
      std::lock_guard g(mu_);
      calls_.push_back(std::move(s));
    };
    feedback_.overlays_hide = [note] { note("hide"); };
    feedback_.overlays_show_if_active = [note] { note("show"); };
    feedback_.chirp = [note](std::string_view k) { note("chirp " + std::string(k)); };
    feedback_.overlay_emit = [this](std::string_view, const nlohmann::json& p) {
      std::lock_guard g(mu_);
      payloads_.push_back(p);
    };
    DesktopParts parts;
    parts.musical_notes_play = [note](std::string_view n) { note("notes " + std::string(n)); };
    desktop_connect(std::move(parts));
  }
  void TearDown() override {
    // The flash clear runs on the layer's thread group with this fixture's
    // feedback: it must end before the fixture does.
    macos_threads().wait_idle();
    desktop_connect({});
    host::events_fail_creation(false);
    host::event_post_record(false);
    core::set_clock(nullptr);
    host::displays_reset();
    display_cache_clear();
    screen_cache_clear();
    host::general_pasteboard_host().reset();
  }
  void start(int32_t sx, int32_t sy, bool screenshot) {
    drag_.start_x = sx;
    drag_.start_y = sy;
    drag_.screenshot = screenshot;
    drag_.active = true;
  }
  std::vector<std::string> calls() {
    std::lock_guard g(mu_);
    return calls_;
  }
};

TEST_F(DragRelease, ScreenshotEitherDirectionGivesTheSamePngItemAndPayload) {
  // A scale-2 display: 400 x 200 pixels are 200 x 100 points, captured at 2x.
  host::HostDisplay retina;
  retina.id = 1;
  retina.frame = {0, 0, 1000, 800};
  retina.scale = 2;
  ASSERT_TRUE(host::displays_replace({retina}).ok());
  display_cache_clear();
  for (bool reverse : {false, true}) {
    host::general_pasteboard_host().reset();
    if (!reverse) {
      start(100, 60, true);
      host::hid_cursor_set({250, 130});  // points: 500 x 260 pixels
    } else {
      start(500, 260, true);
      host::hid_cursor_set({50, 30});
    }
    screenshot_region_to_clipboard(drag_, feedback_);
    auto items = host::general_pasteboard_host().items();
    ASSERT_EQ(items.size(), 1u);
    const host::Bytes* png = items[0].data_for("public.png");
    ASSERT_NE(png, nullptr);
    auto image = host::png_decode(*png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 200);
    {
      // The flash (the delayed clearing of an earlier flash may come in between).
      std::lock_guard g(mu_);
      auto flash = std::find_if(payloads_.begin(), payloads_.end(), [](auto& p) { return p.contains("flash"); });
      ASSERT_NE(flash, payloads_.end());
      EXPECT_EQ(*flash, (nlohmann::json{{"active", false}, {"flash", true}, {"x", 100}, {"y", 60}, {"w", 400},
                                        {"h", 200}}));
      payloads_.clear();
    }
    EXPECT_FALSE(drag_.active);
  }
  EXPECT_EQ(log_.count("power-user/drag", "screenshot copied to clipboard w=400 h=200"), 2);
  auto c = calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "hide"), 2);
  EXPECT_EQ(std::count(c.begin(), c.end(), "show"), 2);
  EXPECT_EQ(std::count(c.begin(), c.end(), "notes cg"), 2);
}

TEST_F(DragRelease, ThinRectangleOnlyChirpsAndASecondReleaseDoesNothing) {
  host::general_pasteboard_host().third_party_copy_text("user's");
  start(100, 100, true);
  host::hid_cursor_set({101, 400});
  screenshot_region_to_clipboard(drag_, feedback_);
  screenshot_region_to_clipboard(drag_, feedback_);  // already released
  EXPECT_EQ(calls(), (std::vector<std::string>{"chirp p"}));
  EXPECT_EQ(host::general_pasteboard_host().string_for_type(host::uti::kPlainText), "user's");
}

TEST_F(DragRelease, ReplayedDragReleasesTheButtonEvenWhenAStepFails) {
  start(100, 100, false);
  host::hid_cursor_set({260, 100});
  host::event_post_record(true);
  (void)host::event_post_take_recorded();
  // Sleep 2 follows the button press: the next events cannot be created until
  // the wait before the release.
  clock_->on_sleep = [](int n) {
    if (n == 2) host::events_fail_creation(true);
    if (n == 3) host::events_fail_creation(false);
  };
  screenshot_region_to_clipboard(drag_, feedback_);
  clock_->on_sleep = nullptr;
  std::vector<host::PostedEvent> seen;
  for (int i = 0; i < 200 && seen.size() < 3; ++i) {
    auto more = host::event_post_take_recorded();
    seen.insert(seen.end(), more.begin(), more.end());
    if (seen.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].event->type(), host::kEventMouseMoved);
  EXPECT_EQ(seen[1].event->type(), host::kEventLeftMouseDown);
  EXPECT_EQ(seen[2].event->type(), host::kEventLeftMouseUp);
  EXPECT_EQ(seen[2].event->location().x, 100);  // released where the drag got to
  EXPECT_NE(log_.text().find("[power-user/drag] drag failed: "), std::string::npos);
}

TEST_F(DragRelease, OrdinaryDragPostsSixteenStepsAndNothingWhenNotMoved) {
  host::event_post_record(true);
  (void)host::event_post_take_recorded();
  start(100, 100, false);
  host::hid_cursor_set({100, 100});
  screenshot_region_to_clipboard(drag_, feedback_);
  start(100, 100, false);
  host::hid_cursor_set({260, 180});
  screenshot_region_to_clipboard(drag_, feedback_);
  std::vector<host::PostedEvent> seen;
  for (int i = 0; i < 200 && seen.size() < 19; ++i) {
    auto more = host::event_post_take_recorded();
    seen.insert(seen.end(), more.begin(), more.end());
    if (seen.size() < 19) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(seen.size(), 19u);  // move, down, 16 drags, up; none for the first release
  EXPECT_EQ(seen[1].event->type(), host::kEventLeftMouseDown);
  EXPECT_EQ(seen[17].event->type(), host::kEventLeftMouseDragged);
  EXPECT_EQ(seen[17].event->location().x, 260);
  EXPECT_EQ(seen[2].event->location().x, 110);
  EXPECT_EQ(seen[18].event->type(), host::kEventLeftMouseUp);
}

}  // namespace
