// Screen capture shows the simulated applications: their windows over the
// display's image and the focused field's text on its grid, readable by text
// recognition, and current at every capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/apps.h"
#include "platform/host/displays.h"
#include "platform/host/field_layout.h"
#include "platform/host/key_input.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/screen_images.h"
#include "platform/host/text_recognition.h"

using namespace quillon::platform::host;

namespace {

class WindowDrawing : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    apps_reset();
    displays_reset();
    screen_images().reset();
    keyboard_layout_select(kLayoutUS);
  }

  static AppLaunch editor(std::string text, HostRect frame = {100, 100, 640, 360}) {
    AppLaunch l{"com.example.editor", "Editor", std::move(text), true};
    l.windows = {window("Draft", frame)};
    return l;
  }
  static AppWindowSpec window(std::string title, HostRect frame) {
    AppWindowSpec w;
    w.title = std::move(title);
    w.frame = frame;
    return w;
  }

  // The display's pixels of a rectangle in points, at the display's scale.
  static RgbImage capture(const HostRect& r, double scale = 1) {
    auto img = screen_images().capture(kDefaultDisplayId, {r.x, r.y, r.width, r.height},
                                       static_cast<int>(r.width * scale), static_cast<int>(r.height * scale));
    EXPECT_TRUE(img.ok()) << (img.ok() ? "" : img.error());
    return img.ok() ? *img : RgbImage{};
  }

  static std::string recognised(const RgbImage& img) {
    auto obs = recognize_text(img, {"en-US"});
    EXPECT_TRUE(obs.ok()) << (obs.ok() ? "" : obs.error());
    std::string out;
    if (!obs.ok()) return out;
    for (const auto& o : *obs) {
      if (auto c = o.top_candidate()) out += (out.empty() ? "" : "\n") + c->string;
    }
    return out;
  }

  static int dark_pixels(const RgbImage& img) {
    int n = 0;
    for (size_t i = 0; i < img.pixels.size(); i += 3) n += img.pixels[i] < 100;
    return n;
  }
};

TEST_F(WindowDrawing, RecognitionReadsWhatTheFieldHoldsOnEveryLine) {
  ASSERT_TRUE(apps_launch(editor("Quarterly budget review\nInvoices arrive Monday")).ok());
  // The text's corner of the window, to keep recognition quick.
  const HostRect text_area{100, 100, 400, 120};
  EXPECT_EQ(recognised(capture(text_area)), "Quarterly budget review\nInvoices arrive Monday");
  // At scale 2 the same grid is drawn with twice the pixels.
  ASSERT_TRUE(displays_replace({HostDisplay{kDefaultDisplayId, "", {0, 0, 1920, 1080}, {}, 2.0, true, true}}).ok());
  screen_images().set_blank_display(kDefaultDisplayId, 3840, 2160);
  EXPECT_EQ(recognised(capture(text_area, 2)), "Quarterly budget review\nInvoices arrive Monday");
}

TEST_F(WindowDrawing, TextSitsOnTheClickGrid) {
  ASSERT_TRUE(apps_launch(editor("W")).ok());
  // The ink of the one character lies inside its cell, which is where a click
  // puts the caret before or after it.
  auto cell = field_range_bounds({100, 100, 640, 360}, U"W", 0, 1);
  ASSERT_TRUE(cell.has_value());
  RgbImage img = capture({0, 0, 1920, 1080});
  int left = img.width, right = -1, top = img.height, bottom = -1;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.at(x, y)[0] >= 100) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "nothing drawn";
  EXPECT_GE(left, cell->x);
  EXPECT_LT(right, cell->x + cell->width);
  EXPECT_GE(top, cell->y);
  EXPECT_LT(bottom, cell->y + cell->height);
}

TEST_F(WindowDrawing, CaptureFollowsTheTextAndTheWindow) {
  ASSERT_TRUE(apps_launch(editor("Alpha")).ok());
  ASSERT_TRUE(key_input_type_text(" harbour lights").ok());
  EXPECT_EQ(recognised(capture({100, 100, 400, 120})), "Alpha harbour lights");

  auto win = apps_frontmost()->windows.at(0).number;
  ASSERT_TRUE(apps_window_set_position(win, 900, 500));
  EXPECT_EQ(dark_pixels(capture({100, 100, 640, 360})), 0) << "the old place still shows text";
  EXPECT_EQ(recognised(capture({900, 500, 400, 120})), "Alpha harbour lights");

  ASSERT_TRUE(apps_window_set_minimized(win, true));
  RgbImage gone = capture({900, 500, 640, 360});
  EXPECT_TRUE(std::all_of(gone.pixels.begin(), gone.pixels.end(), [](uint8_t v) { return v == 255; }))
      << "a minimized window is still drawn";
}

TEST_F(WindowDrawing, TheDisplayImageStaysWhereNoWindowCoversIt) {
  screen_images().set_display_image(kDefaultDisplayId, RgbImage::filled(1920, 1080, 10, 120, 200));
  ASSERT_TRUE(apps_launch(editor("Shown")).ok());
  RgbImage img = capture({0, 0, 1920, 1080});
  const uint8_t* outside = img.at(50, 50);
  EXPECT_EQ((std::vector<int>{outside[0], outside[1], outside[2]}), (std::vector<int>{10, 120, 200}));
  const uint8_t* inside = img.at(700, 400);  // window body, away from the text
  EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2]}), (std::vector<int>{255, 255, 255}));
  // A display outside the display set is the image alone.
  ScreenImages store;
  store.set_display_image(9, RgbImage::filled(400, 300, 10, 120, 200));
  auto bare = store.capture(9, {100, 100, 200, 100}, 200, 100);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->at(150, 50)[0], 10);
}

TEST_F(WindowDrawing, AWindowInFrontHidesTheTextBehindIt) {
  ASSERT_TRUE(apps_launch(editor("Hidden words here")).ok());
  AppLaunch front{"com.example.notes", "Notes", "Visible note", true};
  front.windows = {window("Notes", {110, 110, 600, 300})};
  ASSERT_TRUE(apps_launch(front).ok());
  EXPECT_EQ(recognised(capture({100, 100, 400, 120})), "Visible note");
  // The editor comes forward: its words show and the notes' are covered.
  ASSERT_TRUE(apps_activate(apps_list().at(0).pid));
  EXPECT_EQ(recognised(capture({100, 100, 400, 120})), "Hidden words here");
}

}  // namespace
