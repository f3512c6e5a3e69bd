#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/host/screen_images.h"
#include "platform/host/screen_images_png.h"
#include "platform/host/text_recognition.h"
#include "platform_host/desktop_render_text.h"
#include "support/child_test.h"

namespace quillon::platform::host {
namespace {

using testing::draw_text;
using testing::InkBox;

const std::vector<std::string> kLanguages = {"es-ES", "en-US"};

struct Placed {
  std::string text;
  InkBox box;
};

// Recognised words with their boxes in image pixels (top-left origin).
std::vector<Placed> recognised_words(const RgbImage& image) {
  auto observations = recognize_text(image, kLanguages);
  EXPECT_TRUE(observations.ok()) << (observations.ok() ? "" : observations.error());
  std::vector<Placed> out;
  if (!observations.ok()) return out;
  for (const auto& o : *observations) {
    auto candidate = o.top_candidate();
    if (!candidate) continue;
    EXPECT_GT(candidate->confidence, 0.3f);
    size_t start = 0;
    const std::string& s = candidate->string;
    while (start < s.size()) {
      size_t end = s.find(' ', start);
      if (end == std::string::npos) end = s.size();
      auto box = o.bounding_box_for_range(utf16_length(s.substr(0, start)), utf16_length(s.substr(start, end - start)));
      EXPECT_TRUE(box.has_value());
      if (box) {
        InkBox px;
        px.left = static_cast<int>(std::lround(box->x * image.width));
        px.right = static_cast<int>(std::lround((box->x + box->width) * image.width));
        px.bottom = static_cast<int>(std::lround((1 - box->y) * image.height));
        px.top = static_cast<int>(std::lround((1 - box->y - box->height) * image.height));
        out.push_back({s.substr(start, end - start), px});
      }
      start = end + 1;
    }
  }
  return out;
}

void expect_found(const std::vector<Placed>& found, const std::string& word, const InkBox& truth) {
  auto it = std::find_if(found.begin(), found.end(), [&](const Placed& p) { return p.text == word; });
  ASSERT_NE(it, found.end()) << "word not recognised: " << word;
  constexpr int kTolerance = 3;
  EXPECT_NEAR(it->box.left, truth.left, kTolerance) << word;
  EXPECT_NEAR(it->box.top, truth.top, kTolerance) << word;
  EXPECT_NEAR(it->box.right, truth.right, kTolerance) << word;
  EXPECT_NEAR(it->box.bottom, truth.bottom, kTolerance) << word;
}

TEST(TextRecognition, FindsRenderedWordsWithTheirBoxes) {
  RgbImage image = RgbImage::filled(640, 200, 255, 255, 255);
  auto line1 = draw_text(image, 20, 50, "Quarterly report draft", 22);
  auto line2 = draw_text(image, 60, 140, "Invoice 4711 approved", 16);
  auto line3 = draw_text(image, 300, 185, "Settings window", 13);  // common screen text size
  auto found = recognised_words(image);
  expect_found(found, "Quarterly", line1[0]);
  expect_found(found, "report", line1[1]);
  expect_found(found, "draft", line1[2]);
  expect_found(found, "Invoice", line2[0]);
  expect_found(found, "4711", line2[1]);
  expect_found(found, "approved", line2[2]);
  expect_found(found, "Settings", line3[0]);
  expect_found(found, "window", line3[1]);
}

size_t thread_count() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Runs only inside the child that the next test starts: a process in which
// nothing has been recognised yet, so no thread pool is left from before.
TEST(TextRecognition, ReadsOnTheCallingThreadChild) {
  if (!std::getenv("QUILLON_RECOGNITION_CHILD")) GTEST_SKIP() << "started by ReadsOnTheCallingThread";
  RgbImage image = RgbImage::filled(640, 200, 255, 255, 255);
  auto line = draw_text(image, 20, 50, "Quarterly report draft", 22);
  const size_t before = thread_count();
  auto found = recognised_words(image);
  EXPECT_EQ(thread_count(), before);
  expect_found(found, "report", line[1]);
}

// Threads spinning beside a recognition made it take seconds on a busy
// machine: it must not start any.
TEST(TextRecognition, ReadsOnTheCallingThread) {
  quillon::testing::expect_child_test_passes("TextRecognition.ReadsOnTheCallingThreadChild",
                                             {{"QUILLON_RECOGNITION_CHILD", "1"}});
}

TEST(TextRecognition, BlankImageHasNoWordsAndUnknownLanguagesFail) {
  auto none = recognize_text(RgbImage::filled(200, 100, 255, 255, 255), kLanguages);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto bad = recognize_text(RgbImage::filled(20, 20, 255, 255, 255), {"xx-XX"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "no recognition language available");
}

TEST(TextRecognition, RangeBoxesJoinTheWordsTheyTouch) {
  TextObservation o({"ab cd", 0.9f}, {{0, 2, {0.1, 0.5, 0.2, 0.1}, 0.9f}, {3, 2, {0.4, 0.4, 0.2, 0.3}, 0.9f}});
  auto both = o.bounding_box_for_range(0, 5);
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ(both->x, 0.1);
  EXPECT_DOUBLE_EQ(both->y, 0.4);
  EXPECT_NEAR(both->width, 0.5, 1e-12);
  EXPECT_NEAR(both->height, 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(o.bounding_box_for_range(3, 2)->x, 0.4);
  EXPECT_FALSE(o.bounding_box_for_range(2, 1).has_value());  // the space between them
  EXPECT_FALSE(TextObservation({"", 0}, {}).top_candidate().has_value());
  EXPECT_EQ(utf16_length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);  // a, e-acute, one emoji (two units)
}

TEST(ScreenImages, PngRoundTripAndCaptureOfARectangle) {
  ScreenImages& store = screen_images();
  store.reset();
  RgbImage img = RgbImage::filled(400, 300, 255, 255, 255);
  for (int y = 100; y < 150; ++y) {
    for (int x = 200; x < 260; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = 200, p[1] = 10, p[2] = 20;
    }
  }
  auto png = png_encode(img);
  ASSERT_TRUE(png.ok());
  ASSERT_TRUE(store.set_display_image_png(7, *png).ok());
  auto back = store.display_image(7);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, img.pixels);

  // Points at scale 2: the point (100, 50) is the image's pixel (200, 100).
  auto cap = store.capture(7, {100, 50, 30, 25}, 60, 50);
  ASSERT_TRUE(cap.ok());
  EXPECT_EQ(cap->width, 60);
  EXPECT_EQ(cap->pixels, RgbImage::filled(60, 50, 200, 10, 20).pixels);

  // Past the image's edge the capture is white.
  auto edge = store.capture(7, {390, 290, 20, 20}, 20, 20);
  ASSERT_TRUE(edge.ok());
  EXPECT_EQ(edge->at(15, 15)[0], 255);

  auto ids = store.shareable_display_ids();
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids, (std::vector<uint32_t>{kDefaultDisplayId, 7}));
  EXPECT_EQ(store.display_image(kDefaultDisplayId)->width, 1920);

  EXPECT_FALSE(store.set_display_image_png(8, {1, 2, 3}).ok());
  EXPECT_FALSE(store.capture(99, {0, 0, 10, 10}, 10, 10).ok());
  store.set_capture_failure("The user declined TCCs for application, window, display capture");
  EXPECT_EQ(store.capture(7, {0, 0, 10, 10}, 10, 10).error(),
            "The user declined TCCs for application, window, display capture");
  store.reset();
}

}  // namespace
}  // namespace quillon::platform::host
