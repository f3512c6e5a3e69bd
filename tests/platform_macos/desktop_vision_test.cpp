#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "platform/host/screen_images.h"
#include "platform/macos/vision/focused_window.h"
#include "platform/macos/vision/ocr_probe.h"
#include "platform/macos/vision/ocr_words.h"
#include "platform/macos/vision/screen_capture.h"
#include "platform_host/desktop_render_text.h"

namespace quillon::platform::macos {
namespace {

using host::RgbImage;
using testing::draw_text;
using testing::InkBox;

// A small desktop: displays with bounds and scale, a frontmost app and its window.
struct TestDesktop {
  struct Display {
    uint32_t id;
    OcrRect bounds;
    double scale;
  };
  std::vector<Display> displays;
  int32_t front_pid = 42;
  bool element_created = true;
  std::optional<OcrRect> window;
  std::atomic<int> ax_reads{0};

  OcrSources sources() {
    OcrSources s;
    s.front_pid = [this] { return front_pid; };
    s.ax_recently_missed = [](int32_t) { return false; };
    s.read_focused_window = [this](int32_t, double timeout) {
      EXPECT_DOUBLE_EQ(timeout, 0.15);
      ++ax_reads;
      AxFocusedWindowReading r;
      r.created = element_created;
      if (window) {
        r.position = {{window->left, window->top}};
        r.size = {{window->right - window->left, window->bottom - window->top}};
      }
      return r;
    };
    s.desktop_bounds_points = [this]() -> std::optional<OcrRect> {
      if (displays.empty()) return std::nullopt;
      OcrRect u = displays[0].bounds;
      for (const auto& d : displays) {
        u.left = std::min(u.left, d.bounds.left), u.top = std::min(u.top, d.bounds.top);
        u.right = std::max(u.right, d.bounds.right), u.bottom = std::max(u.bottom, d.bounds.bottom);
      }
      return u;
    };
    s.display_at_point = [this](double x, double y) -> std::optional<OcrDisplay> {
      for (const auto& d : displays) {
        if (x >= d.bounds.left && x < d.bounds.right && y >= d.bounds.top && y < d.bounds.bottom)
          return OcrDisplay{d.id, d.bounds};
      }
      return std::nullopt;
    };
    s.scale_factor_at = [this](double x, double y) {
      for (const auto& d : displays) {
        if (x >= d.bounds.left && x < d.bounds.right && y >= d.bounds.top && y < d.bounds.bottom) return d.scale;
      }
      return 1.0;
    };
    return s;
  }
};

class VisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::screen_images().reset();
    focused_window_cache_clear();
    capture_display_cache_clear();
  }
  void TearDown() override {
    core::set_clock(nullptr);
    SetUp();
  }
};

const WordRect* find_word(const ProbeReport& r, const std::string& text) {
  for (const auto& w : r.words) {
    if (w.text == text) return &w;
  }
  return nullptr;
}

// The word is reported with its box within a few pixels of where it was drawn
// (ink box in image pixels, offset by the display's pixel origin).
void expect_word(const ProbeReport& r, const std::string& text, const InkBox& ink, int dx = 0, int dy = 0) {
  const WordRect* w = find_word(r, text);
  ASSERT_NE(w, nullptr) << "missing word " << text;
  constexpr int kTolerance = 4;
  EXPECT_NEAR(w->x, ink.left + dx, kTolerance) << text;
  EXPECT_NEAR(w->y, ink.top + dy, kTolerance) << text;
  EXPECT_NEAR(w->w, ink.width(), kTolerance) << text;
  EXPECT_NEAR(w->h, ink.height(), kTolerance) << text;
}

TEST_F(VisionTest, FocusedWindowWordsAreReportedInPixels) {
  RgbImage screen = RgbImage::filled(800, 600, 255, 255, 255);
  auto inside = draw_text(screen, 150, 200, "Meeting notes agenda", 20);
  auto outside = draw_text(screen, 150, 500, "Elsewhere", 20);
  host::screen_images().set_display_image(1, screen);
  TestDesktop desk;
  desk.displays = {{1, {0, 0, 800, 600}, 1.0}};
  desk.window = OcrRect{100, 100, 500, 300};

  ProbeReport r = vision_ocr_run(desk.sources());
  ASSERT_TRUE(r.success) << r.error.value_or("");
  EXPECT_EQ(r.source, "vision");
  EXPECT_EQ(r.visible_range_count, 1u);
  EXPECT_EQ(r.word_count, r.words.size());
  EXPECT_FALSE(r.error.has_value());
  expect_word(r, "Meeting", inside[0]);
  expect_word(r, "notes", inside[1]);
  expect_word(r, "agenda", inside[2]);
  EXPECT_EQ(find_word(r, "Elsewhere"), nullptr);
  // Recognition order: words of a line in string order.
  ASSERT_GE(r.words.size(), 3u);
  EXPECT_LT(find_word(r, "Meeting")->x, find_word(r, "agenda")->x);
}

TEST_F(VisionTest, RetinaDisplayCapturesAtItsScale) {
  // 400 x 300 points at scale 2: the image has 800 x 600 pixels.
  RgbImage screen = RgbImage::filled(800, 600, 255, 255, 255);
  auto words = draw_text(screen, 140, 300, "Retina sharp", 28);
  host::screen_images().set_display_image(3, screen);
  TestDesktop desk;
  desk.displays = {{3, {0, 0, 400, 300}, 2.0}};
  desk.window = OcrRect{50, 100, 350, 200};
  ProbeReport r = vision_ocr_run(desk.sources());
  ASSERT_TRUE(r.success) << r.error.value_or("");
  expect_word(r, "Retina", words[0]);
  expect_word(r, "sharp", words[1]);
}

TEST_F(VisionTest, WindowAcrossTwoDisplaysIsCapturedOnTheFirstOnly) {
  RgbImage left = RgbImage::filled(800, 600, 255, 255, 255);
  auto alpha = draw_text(left, 640, 200, "Alpha", 22);
  RgbImage right = RgbImage::filled(800, 600, 255, 255, 255);
  draw_text(right, 40, 200, "Bravo", 22);
  host::screen_images().set_display_image(1, left);
  host::screen_images().set_display_image(2, right);
  TestDesktop desk;
  desk.displays = {{1, {0, 0, 800, 600}, 1.0}, {2, {800, 0, 1600, 600}, 1.0}};
  desk.window = OcrRect{600, 100, 1000, 300};
  ProbeReport r = vision_ocr_run(desk.sources());
  ASSERT_TRUE(r.success) << r.error.value_or("");
  expect_word(r, "Alpha", alpha[0]);
  EXPECT_EQ(find_word(r, "Bravo"), nullptr);
}

TEST_F(VisionTest, WithoutAFocusedWindowTheDesktopUnderItsCornerIsRecognised) {
  RgbImage screen = RgbImage::filled(640, 480, 255, 255, 255);
  auto words = draw_text(screen, 40, 60, "Desktop fallback", 22);
  host::screen_images().set_display_image(1, screen);
  TestDesktop desk;
  desk.displays = {{1, {0, 0, 640, 480}, 1.0}, {2, {640, 0, 1280, 480}, 1.0}};
  desk.element_created = false;  // the Accessibility query fails
  ProbeReport r = vision_ocr_run(desk.sources());
  ASSERT_TRUE(r.success) << r.error.value_or("");
  expect_word(r, "Desktop", words[0]);
  expect_word(r, "fallback", words[1]);
}

TEST_F(VisionTest, FailuresAreReports) {
  struct Case {
    const char* name;
    std::function<void(TestDesktop&, OcrSources&)> setup;
    std::string error;
  };
  const Case cases[] = {
      {"nothing to probe", [](TestDesktop& d, OcrSources&) { d.displays.clear(), d.window.reset(); },
       "no window or display to probe"},
      {"no display under the window", [](TestDesktop& d, OcrSources&) { d.window = OcrRect{-500, -500, -100, -100}; },
       "no display under the region"},
      {"clipped to a sliver", [](TestDesktop& d, OcrSources&) { d.window = OcrRect{797, 10, 900, 300}; },
       "empty region"},
      {"display not shareable", [](TestDesktop& d, OcrSources&) { d.displays[0].id = 5; }, "display 5 not shareable"},
      {"capture refused",
       [](TestDesktop&, OcrSources&) { host::screen_images().set_capture_failure("capture denied"); },
       "capture denied"},
      {"no shareable content",
       [](TestDesktop&, OcrSources&) { host::screen_images().set_shareable_content_failure("no shareable content"); },
       "no shareable content"},
      {"unwired sources", [](TestDesktop&, OcrSources& s) { s = OcrSources{}; }, "no window or display to probe"},
  };
  for (const Case& c : cases) {
    SetUp();
    TestDesktop desk;
    desk.displays = {{1, {0, 0, 800, 600}, 1.0}};
    desk.window = OcrRect{100, 100, 300, 300};
    OcrSources sources = desk.sources();
    c.setup(desk, sources);
    ProbeReport r = vision_ocr_run(sources);
    EXPECT_FALSE(r.success) << c.name;
    EXPECT_EQ(r.source, "error") << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.word_count, 0u);
    EXPECT_EQ(r.visible_range_count, 0u);
    EXPECT_TRUE(r.words.empty());
  }
}

TEST_F(VisionTest, ProbeThatOutlivesItsLimitTimesOut) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  host::screen_images().set_display_image(1, RgbImage::filled(200, 200, 255, 255, 255));
  // The stalled worker finishes after this test; its sources must outlive it.
  static TestDesktop* desk = new TestDesktop;
  desk->displays = {{1, {0, 0, 200, 200}, 1.0}};
  desk->window = OcrRect{10, 10, 100, 100};

  // The capture stalls until the test lets it go.
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
  };
  auto gate = std::make_shared<Gate>();  // the worker's copy of the hook keeps it alive
  host::screen_images().set_capture_hook([gate] {
    std::unique_lock lk(gate->mu);
    gate->cv.wait(lk, [&] { return gate->release; });
  });
  ProbeReport r;
  std::thread caller([&] { r = ocr_with_timeout(500, desk->sources()); });
  ASSERT_TRUE(clock->await_waiters(1));
  clock->advance(std::chrono::milliseconds(500));
  caller.join();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.source, "timeout");
  EXPECT_EQ(r.error, "OCR probe timed out after 500ms");
  EXPECT_TRUE(r.words.empty());
  {
    std::lock_guard g(gate->mu);
    gate->release = true;
  }
  gate->cv.notify_all();

  // Without a stall the same probe answers in time.
  host::screen_images().set_capture_hook(nullptr);
  ProbeReport quick;
  std::thread again([&] { quick = ocr_with_timeout(500, desk->sources()); });
  again.join();
  EXPECT_EQ(quick.source, "vision");
  EXPECT_TRUE(quick.success);
}

TEST_F(VisionTest, FocusedWindowIsCachedBriefly) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  TestDesktop desk;
  desk.window = OcrRect{10, 20, 110, 220};
  OcrSources s = desk.sources();
  EXPECT_EQ(ax_focused_window_frame(s, 42), (OcrRect{10, 20, 110, 220}));
  desk.window = OcrRect{0, 0, 50, 50};
  EXPECT_EQ(ax_focused_window_frame(s, 42), (OcrRect{10, 20, 110, 220}));  // cached
  EXPECT_EQ(desk.ax_reads, 1);
  clock->advance(kFocusedWindowCacheLife);
  EXPECT_EQ(ax_focused_window_frame(s, 42), (OcrRect{0, 0, 50, 50}));
  EXPECT_EQ(desk.ax_reads, 2);
  EXPECT_EQ(ax_focused_window_frame(s, 43), (OcrRect{0, 0, 50, 50}));  // another app is asked
  EXPECT_EQ(desk.ax_reads, 3);

  // An absence is cached too; an element that cannot be made is not.
  desk.window = OcrRect{5, 5, 5, 100};  // zero width
  clock->advance(kFocusedWindowCacheLife);
  EXPECT_FALSE(ax_focused_window_frame(s, 43).has_value());
  EXPECT_FALSE(ax_focused_window_frame(s, 43).has_value());
  EXPECT_EQ(desk.ax_reads, 4);
  desk.element_created = false;
  clock->advance(kFocusedWindowCacheLife);
  EXPECT_FALSE(ax_focused_window_frame(s, 43).has_value());
  EXPECT_FALSE(ax_focused_window_frame(s, 43).has_value());
  EXPECT_EQ(desk.ax_reads, 6);

  // Process id 0 and recently missed applications are not asked.
  s.ax_recently_missed = [](int32_t pid) { return pid == 44; };
  EXPECT_FALSE(ax_focused_window_frame(s, 0).has_value());
  EXPECT_FALSE(ax_focused_window_frame(s, 44).has_value());
  EXPECT_EQ(desk.ax_reads, 6);
}

TEST_F(VisionTest, CaptureDisplayListIsCachedForTenSeconds) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  int before = capture_display_queries();
  ASSERT_TRUE(sc_display_for_id(host::kDefaultDisplayId).ok());
  ASSERT_TRUE(sc_display_for_id(host::kDefaultDisplayId).ok());
  EXPECT_EQ(capture_display_queries(), before + 1);
  // A display the cached list lacks is asked for again.
  host::screen_images().set_blank_display(9, 100, 100);
  ASSERT_TRUE(sc_display_for_id(9).ok());
  EXPECT_EQ(capture_display_queries(), before + 2);
  clock->advance(kCaptureDisplayCacheLife);
  ASSERT_TRUE(sc_display_for_id(9).ok());
  EXPECT_EQ(capture_display_queries(), before + 3);
}

TEST(OcrWords, SplitOnSpacesTabsAndWideSpacesOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"two\twords", {"two", "words"}},
      {"two\xC2\xA0words", {"two", "words"}},
      {"wide\xE3\x80\x80space", {"wide", "space"}},
      {"hyphen-ated", {"hyphen-ated"}},
      {"line\nbreak", {"line\nbreak"}},
      {"  padded  ", {"padded"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& w : split_candidate_words(c.text)) got.push_back(w.text);
    EXPECT_EQ(got, c.words) << c.text;
  }
  // Offsets count UTF-16 units: the emoji is two, the no-break space one.
  auto words = split_candidate_words("\xF0\x9F\x98\x80 caf\xC3\xA9\xC2\xA0ok");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].utf16_length, 2u);
  EXPECT_EQ(words[1].utf16_offset, 3u);
  EXPECT_EQ(words[1].utf16_length, 4u);
  EXPECT_EQ(words[2].utf16_offset, 8u);
}

TEST(OcrWords, BoxesMapToPointsAndPixels) {
  OcrRect region{100, 50, 300, 150};  // 200 x 100 points
  PointBox p = normalized_box_to_points(0.25, 0.5, 0.5, 0.25, region);
  EXPECT_DOUBLE_EQ(p.x, 150);
  EXPECT_DOUBLE_EQ(p.y, 75);  // (1 - 0.5 - 0.25) * 100 + 50
  EXPECT_DOUBLE_EQ(p.width, 100);
  EXPECT_DOUBLE_EQ(p.height, 25);

  auto scale2 = [](double x, double y) {
    return std::pair<int32_t, int32_t>(static_cast<int32_t>(std::round(x * 2)), static_cast<int32_t>(std::round(y * 2)));
  };
  WordRect r = word_rect_for("w", p, scale2);
  EXPECT_EQ(r, (WordRect{"w", 300, 150, 200, 50}));
  WordRect thin = word_rect_for("i", {10, 10, 0.4, 9}, scale2);  // 0.8 pixels wide
  EXPECT_EQ(thin.w, 1);
  EXPECT_EQ(thin.h, 18);

  // Without a conversion source the scale source is used, rounding half away from zero.
  OcrSources s;
  s.scale_factor_at = [](double, double) { return 2.0; };
  EXPECT_EQ(ocr_points_to_pixels(s, 100.4, 50.25), (std::pair<int32_t, int32_t>{201, 101}));
  EXPECT_EQ(ocr_points_to_pixels(OcrSources{}, 1e12, std::nan("")),
            (std::pair<int32_t, int32_t>{INT32_MAX, 0}));
}

TEST(ProbeReportJson, KeysInOrder) {
  EXPECT_EQ(probe_report_to_json(probe_success({{"hi", 1, 2, 3, 4}})).dump(),
            R"({"success":true,"source":"vision","element_class":"","visible_range_count":1,"word_count":1,)"
            R"("words":[{"text":"hi","x":1,"y":2,"w":3,"h":4}],"error":null})");
  EXPECT_EQ(probe_report_to_json(probe_failure("timeout", "late")).dump(),
            R"({"success":false,"source":"timeout","element_class":"","visible_range_count":0,"word_count":0,)"
            R"("words":[],"error":"late"})");
}

}  // namespace
}  // namespace quillon::platform::macos
