#include <gtest/gtest.h>

#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "platform/host/displays.h"
#include "platform/macos/screen/displays.h"
#include "shell/windows.h"
#include "windows/activation_trace.h"
#include "windows/command_overlay.h"
#include "windows/overlay_pool.h"
#include "windows/window_access.h"
#include "windows/windows_threads.h"

using namespace quillon;
using namespace quillon::windows;
using namespace std::chrono_literals;
using platform::host::HostDisplay;

namespace {

class OverlayPool : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  void SetUp() override {
    for (size_t i = 0; i < 4; ++i) on_window_ready({{"label", command_overlay_label(i)}});
    overlay_placement_cache_clear();
  }
  void TearDown() override {
    platform::host::displays_reset();
    platform::macos::display_cache_clear();
  }
  void displays(std::vector<HostDisplay> d) {
    ASSERT_TRUE(platform::host::displays_replace(std::move(d)).ok());
    platform::macos::display_cache_clear();
  }
  static HostDisplay at(double x, double y, double w, double h, double scale = 1.0) {
    HostDisplay d;
    d.frame = {x, y, w, h};
    d.scale = scale;
    return d;
  }
  std::vector<MonitorRect> rects() {
    std::lock_guard g(command_overlay_family().mu);
    return command_overlay_family().rects;
  }
};

}  // namespace

TEST_F(OverlayPool, MonitorsAreNumberedLeftToRightAndAtMostFourGetAWindow) {
  struct Case {
    const char* what;
    std::vector<HostDisplay> displays;
    std::vector<MonitorRect> rects;
  } cases[] = {
      {"one display", {at(0, 0, 1920, 1080)}, {{0, 0, 1920, 1080}}},
      {"the right one higher",
       {at(1920, -300, 1280, 1024), at(0, 0, 1920, 1080)},
       {{0, 0, 1920, 1080}, {1920, -300, 1280, 1024}}},
      {"a display left of the main one", {at(0, 0, 1920, 1080), at(-1440, 0, 1440, 900)},
       {{-1440, 0, 1440, 900}, {0, 0, 1920, 1080}}},
      {"a 2x display", {at(0, 0, 1512, 982, 2.0)}, {{0, 0, 3024, 1964}}},
      {"five displays",
       {at(4000, 0, 1000, 800), at(0, 0, 1000, 800), at(3000, 0, 1000, 800), at(1000, 0, 1000, 800),
        at(2000, 0, 1000, 800)},
       {{0, 0, 1000, 800}, {1000, 0, 1000, 800}, {2000, 0, 1000, 800}, {3000, 0, 1000, 800}}},
  };
  for (auto& c : cases) {
    displays(c.displays);
    auto out = overlay_pool_ensure(quillon::testing::test_app(), command_overlay_family(), "command-overlay");
    EXPECT_EQ(rects(), c.rects) << c.what;
    EXPECT_EQ(out.monitors, c.rects.size()) << c.what;
    ASSERT_EQ(out.labels.size(), c.rects.size()) << c.what;
    EXPECT_EQ(out.labels.front(), "command-overlay-0") << c.what;
  }
  EXPECT_EQ(log_.count("command-overlay", "more displays (5) than overlay pool (4)"), 1);
}

TEST_F(OverlayPool, EmissionAddsEachMonitorsGeometryAndGoesToItsWindowOnly) {
  displays({at(0, 0, 1920, 1080), at(-1440, 0, 1440, 900)});
  (void)overlay_pool_ensure(quillon::testing::test_app(), command_overlay_family(), "command-overlay");
  quillon::testing::EventRecorder rec;
  command_overlay_emit("madness-state", {{"active", true}});
  command_overlay_emit("madness-raw", nlohmann::json::array({1, 2}));
  auto ev = rec.events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].target, std::optional<std::string>("command-overlay-0"));
  EXPECT_EQ(ev[0].payload, (nlohmann::json{{"active", true}, {"originX", -1440}, {"originY", 0}, {"monitorX", -1440},
                                           {"monitorY", 0}, {"monitorW", 1440}, {"monitorH", 900}}));
  EXPECT_EQ(ev[1].target, std::optional<std::string>("command-overlay-1"));
  EXPECT_EQ(ev[1].payload["originX"], 0);
  EXPECT_EQ(ev[2].payload, nlohmann::json::array({1, 2}));  // not an object: unchanged
}

TEST_F(OverlayPool, TheDelayedHideIsCancelledWhenAModeTakesTheOverlaysAgain) {
  quillon::testing::ManualClockScope mc;
  command_overlay_reset_for_testing();
  auto out = command_overlay_show(quillon::testing::test_app(), kOverlayUserMadness);
  overlay_windows_show(out.labels);
  auto w = shell::window_find("command-overlay-0");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->visible());

  // Released, then highlight enters within the 60 ms: the windows stay.
  command_overlay_release(quillon::testing::test_app(), kOverlayUserMadness);
  ASSERT_TRUE(mc.clock().await_waiters(1));
  (void)command_overlay_show(quillon::testing::test_app(), kOverlayUserHighlight);
  mc.clock().advance(60ms);
  windows_threads().wait_idle();
  EXPECT_TRUE(w->visible());

  // The last user leaves: hidden 60 ms later, not before.
  command_overlay_release(quillon::testing::test_app(), kOverlayUserHighlight);
  ASSERT_TRUE(mc.clock().await_waiters(1));
  mc.clock().advance(59ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(w->visible());
  mc.clock().advance(1ms);
  windows_threads().wait_idle();
  EXPECT_FALSE(w->visible());
}

TEST_F(OverlayPool, TheTraceLineOfAWarmActivationSaysColdFalse) {
  quillon::testing::ManualClockScope mc;
  (void)overlay_pool_ensure(quillon::testing::test_app(), command_overlay_family(), "command-overlay");
  const auto fired = mc.clock().now();
  mc.clock().advance(12ms);
  const uint64_t gen = activation_trace_start("madness", fired);
  auto out = overlay_pool_ensure(quillon::testing::test_app(), command_overlay_family(), "command-overlay");
  activation_trace_prepared(out.created, out.placed, out.monitors);
  mc.clock().advance(1ms);
  activation_trace_emit();
  activation_trace_revealed();
  mc.clock().advance(17ms);
  activation_trace_painted(gen + 1);  // another activation's paint: ignored
  on_layer_painted({{"gen", gen}});
  EXPECT_EQ(log_.count("madness", "activation gen=" + std::to_string(gen) +
                                      " trigger_to_enter=12ms cold=false created=0 placed=0 monitors=1 prepared=+0ms "
                                      "emit=+1ms revealed=+1ms painted=+18ms trigger_to_paint=30ms"),
            1);
  // A trace still pending at exit is written without a painted time; a
  // trigger older than 2 s is not counted.
  activation_trace_start("madness", mc.clock().now() - 3s);
  activation_trace_finish("highlight");
  activation_trace_finish("madness");
  EXPECT_EQ(log_.count("madness", "activation gen=" + std::to_string(gen + 1) +
                                      " trigger_to_enter=- cold=false created=0 placed=0 monitors=0 prepared=- emit=- "
                                      "revealed=- painted=- trigger_to_paint=-"),
            1);
}
