#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/clock.h"
#include "core/text_fold.h"
#include "desktop_render_text.h"
#include "ocr_match/ocr_match.h"
#include "platform/host/apps.h"
#include "platform/host/displays.h"
#include "platform/host/screen_images.h"
#include "platform/macos/vision/ocr_probe.h"

namespace quillon::ocr_match {
namespace {

using namespace std::chrono_literals;
namespace mac = platform::macos;

OcrWord word(std::string text, int32_t x, int32_t y, int32_t w = 40, int32_t h = 16) {
  return OcrWord{std::move(text), x, y, w, h};
}

std::vector<OcrWord> find(const std::vector<OcrWord>& words, std::string_view query, MatchMode mode) {
  std::vector<std::string> folded;
  for (const auto& w : words) folded.push_back(core::fold_text_for_match(w.text));
  return ocr_find_matches(words, folded, ocr_query_words(query), mode);
}

TEST(OcrMatch, WordComparisons) {
  struct Case {
    const char* screen;
    const char* query;
    MatchMode mode;
    bool match;
  };
  const Case cases[] = {
      {"Sauvé", "sauve", MatchMode::Exact, true},
      {"Sauvé", "SAUVE", MatchMode::Contains, true},
      {"Save:", "save", MatchMode::Exact, true},
      {"Saved", "save", MatchMode::Exact, false},
      {"Saved", "save", MatchMode::Contains, true},
      {"...", "...", MatchMode::Exact, true},
      {"..", "...", MatchMode::Exact, false},
      {"(Save)", "save", MatchMode::Exact, true},
      {"Save", "sa", MatchMode::Exact, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find({word(c.screen, 0, 0)}, c.query, c.mode).size(), c.match ? 1u : 0u)
        << c.screen << " / " << c.query;
}

TEST(OcrMatch, QueryWordsAreSplitFoldedAndSkippedWhenEmpty) {
  EXPECT_EQ(ocr_query_words("  Save  \t Änderungen "), (std::vector<std::string>{"save", "anderungen"}));
  EXPECT_TRUE(ocr_query_words(" \n ").empty());
  EXPECT_EQ(ocr_trim_to_alnum("«Hello!»"), "Hello");
  EXPECT_EQ(ocr_trim_to_alnum("..."), "");
  EXPECT_EQ(match_mode_from_step("EXACT"), MatchMode::Exact);
  EXPECT_EQ(match_mode_from_step("exactly"), MatchMode::Contains);
}

TEST(OcrMatch, RunsOfWordsOnOneLine) {
  // File Edit on one line; a second Edit a full line lower.
  std::vector<OcrWord> words = {word("File", 10, 100, 40, 16), word("Edit", 60, 102, 40, 16),
                                word("File", 10, 200, 40, 16), word("View", 60, 200, 40, 16),
                                word("Edit", 10, 230, 40, 16)};
  auto m = find(words, "file edit", MatchMode::Exact);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], (OcrWord{"File Edit", 10, 100, 90, 18}));
  // "View" then "Edit" a line lower: not on one line.
  EXPECT_TRUE(find(words, "view edit", MatchMode::Exact).empty());
  // Overlapping tries are all tried.
  std::vector<OcrWord> abab = {word("a", 0, 0), word("a", 50, 0), word("a", 100, 0)};
  EXPECT_EQ(find(abab, "a a", MatchMode::Exact).size(), 2u);
}

// The wait with a scripted recogniser on the manual clock.
class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override { core::set_clock(clock_); }
  void TearDown() override { core::set_clock(nullptr); }

  WaitSources sources() {
    WaitSources s;
    s.recognize = [this](uint64_t limit) {
      EXPECT_EQ(limit, kProbeTimeoutMs);
      ++probes_;
      if (screen_.empty()) return mac::probe_failure(mac::kProbeSourceError, "no window");
      return mac::probe_success(screen_);
    };
    s.chain_generation = [this] { return generation_.load(); };
    s.chain_running = [] { return true; };
    s.indicator_hide_if_visible = [this] { return indicator_visible_.exchange(false); };
    s.indicator_show = [this] { indicator_visible_ = true; };
    return s;
  }

  // Runs the wait on its own thread and moves the clock on while it sleeps.
  core::Result<OcrWord> run(std::string query, uint64_t timeout, uint32_t occurrence, MatchMode mode,
                            std::function<void(std::chrono::nanoseconds elapsed)> each_step = {}) {
    std::promise<std::thread::id> id;
    auto id_f = id.get_future();
    auto f = std::async(std::launch::async, [&, id = std::move(id)]() mutable {
      id.set_value(std::this_thread::get_id());
      return ocr_wait_for_text(query, timeout, occurrence, mode, 7, sources());
    });
    auto tid = id_f.get();
    const auto start = clock_->now();
    while (f.wait_for(0s) != std::future_status::ready) {
      // Only while the wait sleeps for a time still ahead: a woken thread
      // must run before the clock moves again.
      if (!clock_->sleeping(tid)) {
        std::this_thread::yield();
        continue;
      }
      if (each_step) each_step(clock_->now() - start);
      clock_->advance(10ms);
    }
    return f.get();
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  std::vector<OcrWord> screen_;
  std::atomic<uint64_t> generation_{7};
  std::atomic<int> probes_{0};
  std::atomic<bool> indicator_visible_{true};
};

TEST_F(WaitTest, OccurrenceCountsInRecogniserOrder) {
  screen_ = {word("Save", 0, 0), word("Save", 100, 0), word("Save", 200, 0)};
  auto second = run("save", 1000, 2, MatchMode::Exact);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->x, 100);
  auto zero = run("save", 1000, 0, MatchMode::Exact);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->x, 0);
  EXPECT_TRUE(indicator_visible_);  // shown again after the read
}

TEST_F(WaitTest, NotFoundAfterTheClampedTimeout) {
  screen_ = {word("Cancel", 0, 0)};
  // 100 ms is clamped to 500: probes at 0 and 350, the deadline passes during the 700 ms probe's wait.
  auto r = run("  Save  ", 100, 1, MatchMode::Exact);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "OCR: \"Save\" not found on screen after " + std::to_string(probes_.load()) +
                           " probe(s), 0 second-engine read(s) (100ms)");
  EXPECT_EQ(probes_.load(), 3);
  // A failed recognition is not an error: the probes go on.
  screen_.clear();
  probes_ = 0;
  EXPECT_THAT(run("x", 200000, 1, MatchMode::Exact).error(), ::testing::EndsWith("(200000ms)"));
  // Clamped to 120 s: the first probe after the indicator's 60 ms, then one
  // every 410 ms (60 ms and the 350 ms pause) until one ends past the deadline.
  EXPECT_EQ(probes_.load(), (120000 - 60 + 409) / 410 + 1);
}

TEST_F(WaitTest, AnEmptyQueryEndsAtOnce) {
  EXPECT_EQ(run(" \t ", 5000, 1, MatchMode::Exact).error(), kEmptyQuery);
  EXPECT_EQ(probes_.load(), 0);
}

TEST_F(WaitTest, AnAbortIsNoticedWithinOneSlice) {
  screen_ = {word("Cancel", 0, 0)};
  std::chrono::nanoseconds aborted_at{};
  std::chrono::nanoseconds noticed{};
  auto r = run("save", 60000, 1, MatchMode::Exact, [&](std::chrono::nanoseconds elapsed) {
    if (elapsed >= 500ms && generation_ == 7) {
      generation_ = 8;
      aborted_at = elapsed;
    }
    noticed = elapsed;
  });
  EXPECT_EQ(r.error(), kAborted);
  EXPECT_LE(noticed - aborted_at, 100ms);
}

TEST(OcrWaitOnScreen, FindsWordsInARecognisedWindow) {
  // The frontmost window shows known words on the host's display image.
  auto img = platform::host::RgbImage::filled(400, 160, 255, 255, 255);
  quillon::testing::draw_text(img, 20, 50, "Open File Edit", 28);
  quillon::testing::draw_text(img, 20, 120, "Save changes", 28);
  platform::host::screen_images().reset();
  platform::host::screen_images().set_display_image(1, img);
  mac::OcrSources src;
  src.front_pid = [] { return 0; };
  src.desktop_bounds_points = []() -> std::optional<mac::OcrRect> { return mac::OcrRect{0, 0, 400, 160}; };
  src.display_at_point = [](double, double) -> std::optional<mac::OcrDisplay> {
    return mac::OcrDisplay{1, {0, 0, 400, 160}};
  };
  src.scale_factor_at = [](double, double) { return 1.0; };
  WaitSources s;
  // A loaded machine may need longer than a probe's 6 s for the recognition.
  s.recognize = [src](uint64_t) {
    auto r = mac::ocr_with_timeout(120000, src);
    if (!r.success) ADD_FAILURE() << "recognition: " << r.error.value_or("");
    return r;
  };
  s.chain_generation = [] { return uint64_t{1}; };
  s.chain_running = [] { return false; };
  s.indicator_hide_if_visible = [] { return false; };
  s.indicator_show = [] {};
  auto two = ocr_wait_for_text("file EDIT", 30000, 1, MatchMode::Exact, 1, s);
  ASSERT_TRUE(two.ok()) << two.error();
  EXPECT_EQ(two->text, "File Edit");
  EXPECT_NEAR(two->y, 30, 12);
  auto contains = ocr_wait_for_text("chang", 30000, 1, MatchMode::Contains, 1, s);
  ASSERT_TRUE(contains.ok()) << contains.error();
  EXPECT_EQ(contains->text, "changes");
  EXPECT_FALSE(ocr_wait_for_text("chang", 500, 1, MatchMode::Exact, 1, s).ok());
  platform::host::screen_images().reset();
}

TEST(OcrWaitOnScreen, FindsWhatAnApplicationsFieldHolds) {
  // The platform's own sources: the frontmost application's focused window,
  // whose field draws its text into the screen.
  platform::host::apps_reset();
  platform::host::displays_reset();
  platform::host::screen_images().reset();
  platform::host::AppLaunch launch{"com.example.mail", "Mail", "Invoice ready to send\nArchive later", true};
  ASSERT_TRUE(platform::host::apps_launch(launch).ok());
  WaitSources s;
  s.recognize = [](uint64_t) {
    auto r = mac::ocr_with_timeout(120000, mac::ocr_sources());
    if (!r.success) ADD_FAILURE() << "recognition: " << r.error.value_or("");
    return r;
  };
  s.chain_generation = [] { return uint64_t{1}; };
  s.chain_running = [] { return false; };
  s.indicator_hide_if_visible = [] { return false; };
  s.indicator_show = [] {};
  auto run = ocr_wait_for_text("ready to send", 30000, 1, MatchMode::Exact, 1, s);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->text, "ready to send");
  // The field's grid: second row, 12 points in and 40 down from the window's corner.
  auto archive = ocr_wait_for_text("archive", 30000, 1, MatchMode::Exact, 1, s);
  ASSERT_TRUE(archive.ok()) << archive.error();
  auto front = platform::host::apps_frontmost();
  ASSERT_TRUE(front && front->field_window);
  EXPECT_NEAR(archive->x, front->field_window->x + 12, 4);
  EXPECT_NEAR(archive->y, front->field_window->y + 40 + 16, 6);
  platform::host::apps_reset();
}

}  // namespace
}  // namespace quillon::ocr_match
