// Displays and screens: point and pixel conversions, the union of displays,
// the work area under a point, the display list for the front end, and the
// fallbacks when no display is known.
#include <gtest/gtest.h>

#include "platform/host/displays.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/screen/monitor_info.h"
#include "platform/macos/screen/screen_frames.h"

using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

host::HostDisplay display(double x, double y, double w, double h, double scale, bool built_in = false) {
  host::HostDisplay d;
  d.frame = {x, y, w, h};
  d.scale = scale;
  d.built_in = built_in;
  return d;
}

class Screens : public ::testing::Test {
 protected:
  void use(std::vector<host::HostDisplay> list) {
    ASSERT_TRUE(host::displays_replace(std::move(list)).ok());
    display_cache_clear();
    screen_cache_clear();
  }
  void TearDown() override {
    host::displays_reset();
    display_cache_clear();
    screen_cache_clear();
  }
};

TEST_F(Screens, MixedScalePixelsFollowThePointLayout) {
  use({display(0, 0, 1440, 900, 2, true), display(1440, 0, 1920, 1080, 1)});
  EXPECT_EQ(points_to_pixels(100.4, 50.5), std::make_pair(201, 101));
  // The second display starts where the first one's pixels end.
  EXPECT_EQ(points_to_pixels(1500, 10), std::make_pair(2940, 10));
  EXPECT_EQ(points_to_pixels(-0.25, -0.75), std::make_pair(-1, -2));  // half away from zero
  // The right edge is exclusive: x = 1440 belongs to the second display.
  EXPECT_EQ(scale_factor_at(1439.9, 10), 2.0);
  EXPECT_EQ(scale_factor_at(1440, 10), 1.0);
  EXPECT_EQ(pixels_to_points(201, 101), std::make_pair(100.5, 50.5));
  EXPECT_EQ(pixels_to_points(1500, 10), std::make_pair(750.0, 5.0));
  EXPECT_EQ(pixels_to_points(2940, 10), std::make_pair(1500.0, 10.0));
  EXPECT_EQ(pixels_to_points(-40, -40), std::make_pair(-20.0, -20.0));  // outside all: the nearest display
  EXPECT_EQ(scale_factor_at_pixel(10, 10), 2.0);
  EXPECT_EQ(scale_factor_at_pixel(2940, 10), 1.0);
  EXPECT_EQ(desktop_bounds_points(), (PointBounds{0, 0, 3360, 1080}));
  EXPECT_EQ(desktop_bounds_pixels(), (PixelRect{0, 0, 4800, 1800}));
  EXPECT_EQ(follower_default_bounds(), (PixelRect{0, 0, 4800, 1800}));
}

TEST_F(Screens, TwoMixedScaleDisplaysNeverShareAPixelAndRoundTripExactly) {
  struct Case {
    const char* what;
    std::vector<host::HostDisplay> displays;
    std::vector<PixelRect> pixels;
  } cases[] = {
      {"side by side, the sharper first",
       {display(0, 0, 1000, 800, 2), display(1000, 0, 1000, 800, 1)},
       {{0, 0, 2000, 1600}, {2000, 0, 3000, 800}}},
      {"side by side, the sharper second",
       {display(0, 0, 1000, 800, 1), display(1000, 0, 1000, 800, 2)},
       {{0, 0, 1000, 800}, {1000, 0, 3000, 1600}}},
      {"side by side, the second left of the primary and lower",
       {display(0, 0, 1000, 800, 1), display(-800, 200, 800, 600, 2)},
       {{0, 0, 1000, 800}, {-1600, 200, 0, 1400}}},
      {"stacked, the sharper on top",
       {display(0, 0, 1000, 800, 2), display(0, 800, 1000, 800, 1)},
       {{0, 0, 2000, 1600}, {0, 1600, 1000, 2400}}},
      {"stacked, the sharper below and shifted right",
       {display(0, 0, 1000, 800, 1), display(300, 800, 1000, 800, 2)},
       {{0, 0, 1000, 800}, {300, 800, 2300, 2400}}},
      {"stacked, the second above the primary",
       {display(0, 0, 1000, 800, 2), display(0, -600, 800, 600, 1)},
       {{0, 0, 2000, 1600}, {0, -600, 800, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use(c.displays);
    auto list = display_list_cached();
    ASSERT_EQ(list.size(), 2u);
    auto rects = display_pixel_layout(list);
    EXPECT_EQ(rects, c.pixels);
    const PixelRect &a = rects[0], &b = rects[1];
    bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    EXPECT_TRUE(apart);
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& d = list[i];
      // Corners, the last whole point and an inner point on the display's
      // pixel grid.
      std::pair<double, double> points[] = {{d.x, d.y},
                                            {d.x + d.width - 1, d.y},
                                            {d.x, d.y + d.height - 1},
                                            {d.x + d.width - 1, d.y + d.height - 1},
                                            {d.x + 123 + 1 / d.scale, d.y + 45 + 1 / d.scale}};
      for (auto [x, y] : points) {
        auto [px, py] = points_to_pixels(x, y);
        EXPECT_TRUE(px >= rects[i].left && px < rects[i].right && py >= rects[i].top && py < rects[i].bottom)
            << x << "," << y << " -> " << px << "," << py;
        EXPECT_EQ(pixels_to_points(px, py), std::make_pair(x, y)) << px << "," << py;
        EXPECT_EQ(scale_factor_at_pixel(px, py), d.scale);
      }
    }
  }
}

TEST_F(Screens, GapsTakeTheNearerDisplayAndTiesTheEarlierOne) {
  use({display(0, 0, 1000, 1000, 2), display(1100, 0, 1000, 1000, 3)});
  EXPECT_EQ(scale_factor_at(1020, 500), 2.0);
  EXPECT_EQ(scale_factor_at(1090, 500), 3.0);
  EXPECT_EQ(scale_factor_at(1050, 500), 2.0);  // equal distance
  EXPECT_EQ(scale_factor_at(500, 1000), 2.0);   // bottom edge: none contains it, the nearest is the first
  EXPECT_DOUBLE_EQ(rect_distance_sq({0, 0, 10, 10, 1}, 13, 14), 9 + 16);
  EXPECT_DOUBLE_EQ(rect_distance_sq({0, 0, 10, 10, 1}, 5, 5), 0);
}

TEST_F(Screens, NoDisplayFallbacks) {
  host::displays_fail_queries(true);
  display_cache_clear();
  EXPECT_TRUE(display_list_cached().empty());
  EXPECT_EQ(follower_default_bounds(), (PixelRect{0, 0, 1920, 1080}));
  EXPECT_EQ(scale_factor_at(5, 5), 1.0);
  EXPECT_EQ(desktop_bounds_points(), std::nullopt);
  EXPECT_EQ(screen_at_point_cached(10, 20), (PointBounds{-990, -980, 1010, 1020}));
  auto list = screen_list_displays();
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "No active displays");
  // An empty list is never served from the cache.
  host::displays_fail_queries(false);
  EXPECT_EQ(display_list_cached().size(), 1u);
}

TEST_F(Screens, SaturationAndNaN) {
  EXPECT_EQ(round_to_i32(1e12), INT32_MAX);
  EXPECT_EQ(round_to_i32(-1e12), INT32_MIN);
  EXPECT_EQ(round_to_i32(std::nan("")), 0);
  EXPECT_EQ(round_to_i32(2.5), 3);
  EXPECT_EQ(round_to_i32(-2.5), -3);
}

TEST_F(Screens, WorkAreaBeforeTheApplicationHandleComesFromTheDisplays) {
  use({display(0, 0, 1440, 900, 2), display(1440, 0, 1920, 1080, 1)});
  EXPECT_EQ(screen_at_point_cached(1500, 30), (PointBounds{1440, 0, 3360, 1080}));
  EXPECT_EQ(screen_at_point_cached(-50, -50), (PointBounds{0, 0, 1440, 900}));
}

TEST_F(Screens, VisibleFramesConvertFromTheUpwardAxis) {
  auto main = display(0, 0, 1440, 900, 2, true);
  main.visible_frame = host::HostRect{0, 25, 1440, 800};  // menu bar on top, Dock below
  auto second = display(1440, -180, 1920, 1080, 1);
  second.visible_frame = host::HostRect{1440, -180, 1920, 1080};
  use({main, second});
  auto frames = screen_visible_frames_main_thread();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (PointBounds{0, 25, 1440, 825}));
  EXPECT_EQ(frames[1], (PointBounds{1440, -180, 3360, 900}));
}

TEST_F(Screens, DisplayListNamesAndPixels) {
  auto a = display(0, 0, 1920, 1080, 1);
  auto b = display(1920, 0, 1440, 900, 2, true);
  auto c = display(-1280, 0, 1280, 1024, 1);
  a.main = true;
  use({a, b, c});
  auto list = screen_list_displays();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].display_name, "Display 1");
  EXPECT_EQ((*list)[1].display_name, "Built-in Display");
  EXPECT_EQ((*list)[2].display_name, "Display 3");
  EXPECT_TRUE((*list)[0].is_primary);
  EXPECT_FALSE((*list)[1].is_primary);
  EXPECT_EQ((*list)[1].width, 2880u);
  EXPECT_EQ((*list)[1].position_x, 1920);  // where the first display's pixels end
  EXPECT_EQ((*list)[2].position_x, -1280);
  auto ids = host::cg_active_display_list(16);
  EXPECT_EQ((*list)[0].device_name, "display-" + std::to_string((*ids)[0]));
  auto j = monitor_info_json((*list)[1]);
  EXPECT_EQ(j.dump().substr(0, 15), R"({"deviceName":")");
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"deviceName", "devicePath", "displayName", "width", "height", "active",
                                            "positionX", "positionY", "isPrimary", "edidSerial"}));
  EXPECT_EQ(j["edidSerial"], j["devicePath"]);
  MonitorInfo no_uuid;
  EXPECT_FALSE(monitor_info_json(no_uuid).contains("edidSerial"));
}

TEST_F(Screens, CursorLocationFollowsThePointer) {
  use({display(0, 0, 1440, 900, 2)});
  auto [x, y] = cursor_location_points();
  auto [px, py] = cursor_location_pixels();
  EXPECT_EQ(px, round_to_i32(x * 2));
  EXPECT_EQ(py, round_to_i32(y * 2));
}

}  // namespace
