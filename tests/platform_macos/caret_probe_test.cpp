// The caret probe against the host's applications: the caret at the end of
// the selection on the field's grid, the fall-backs when an application
// answers flat bounds, the skip of slow and failing applications, and the
// cache that a concurrent probe of the same application gets. Time comes from
// a test clock that the host's Accessibility delays advance.
#include <gtest/gtest.h>

#include <mutex>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "platform/host/apps.h"
#include "platform/host/displays.h"
#include "platform/host/field_layout.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;
using namespace std::chrono_literals;

namespace {

// Sleeps advance the time at once; a test advances it too.
class StepClock final : public core::Clock {
 public:
  core::SteadyTime now() override {
    std::lock_guard g(mu_);
    return core::SteadyTime{} + std::chrono::hours(1) + elapsed_;
  }
  core::WallTime utc_now() override { return core::WallTime{} + std::chrono::hours(24 * 365 * 56); }
  void sleep_for(std::chrono::nanoseconds d) override { advance(d); }
  bool wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, core::SteadyTime,
                  const std::function<bool()>& pred) override {
    cv.wait_for(lk, 1ms, pred);
    return pred();
  }
  void advance(std::chrono::nanoseconds d) {
    std::lock_guard g(mu_);
    elapsed_ += d;
  }

 private:
  std::mutex mu_;
  std::chrono::nanoseconds elapsed_{0};
};

// The field's text starts at the window's corner plus the inset.
constexpr double kWinX = 100, kWinY = 200;
constexpr double kX0 = kWinX + host::kFieldInsetX, kY0 = kWinY + host::kFieldInsetY;

class CaretProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_clock(clock_);
    host::apps_reset();
    host::displays_reset();
    display_cache_clear();
    caret_probe_reset();
  }
  void TearDown() override {
    caret_probe_reset();
    host::apps_reset();
    host::displays_reset();
    display_cache_clear();
    core::set_clock(nullptr);
  }
  int32_t launch(const std::string& text, size_t sel_start, size_t sel_end, host::AppOptions options = {}) {
    host::AppLaunch l{"com.example.field" + std::to_string(++n_), "Field", text, true};
    host::AppWindowSpec w;
    w.frame = {kWinX, kWinY, 600, 400};
    l.windows = {w};
    l.options = options;
    int32_t pid = *host::apps_launch(l);
    EXPECT_TRUE(host::apps_field_select(pid, sel_start, sel_end));
    return pid;
  }
  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<StepClock> clock_ = std::make_shared<StepClock>();
  int n_ = 0;
};

TEST_F(CaretProbe, TheCaretIsTheSelectionsEndInPhysicalPixels) {
  // Selection (10, 5): the caret stands before index 15, on the first row.
  int32_t pid = launch("0123456789abcdefghij", 10, 15);
  EXPECT_EQ(ax_caret_rect(pid), (CaretRect{static_cast<int32_t>(kX0 + 15 * 8), static_cast<int32_t>(kY0 + 16), 16}));
  // On a display of scale 2 every value doubles.
  ASSERT_TRUE(host::displays_replace({{0, "", {0, 0, 1440, 900}, std::nullopt, 2.0, true, true}}).ok());
  display_cache_clear();
  EXPECT_EQ(ax_caret_rect(pid), (CaretRect{static_cast<int32_t>(2 * (kX0 + 120)), static_cast<int32_t>(2 * (kY0 + 16)), 32}));
}

TEST_F(CaretProbe, FlatBoundsFallThroughToTheNeighbouringCharactersAndTextMarkers) {
  struct Case {
    const char* name;
    host::AxTextBounds style;
    size_t caret;
    std::optional<CaretRect> want;
    const char* via;
  } cases[] = {
      {"range", host::AxTextBounds::Grid, 3, CaretRect{int32_t(kX0 + 24), int32_t(kY0 + 16), 16}, "range"},
      {"previous character's right edge", host::AxTextBounds::FlatEmptyRanges, 3,
       CaretRect{int32_t(kX0 + 24), int32_t(kY0 + 16), 16}, "prev-char"},
      {"caret at 0: the next character", host::AxTextBounds::FlatEmptyRanges, 0,
       CaretRect{int32_t(kX0), int32_t(kY0 + 16), 16}, "next-char"},
      {"every range flat: the text marker", host::AxTextBounds::FlatRanges, 3,
       CaretRect{int32_t(kX0 + 24), int32_t(kY0 + 16), 16}, "text-marker"},
      {"nothing usable: a miss", host::AxTextBounds::None, 3, std::nullopt, nullptr},
  };
  app::log_set_min_level(app::LogLevel::Debug);
  for (const auto& c : cases) {
    host::AppOptions o;
    o.ax_text_bounds = c.style;
    int32_t pid = launch("abcdef", c.caret, c.caret, o);
    EXPECT_EQ(ax_caret_rect(pid), c.want) << c.name;
    if (c.via) {
      EXPECT_NE(log_.text().find(std::string("caret via=") + c.via + " "), std::string::npos) << c.name;
      EXPECT_FALSE(caret_skip_active(pid)) << c.name;
    } else {
      EXPECT_NE(log_.text().find("caret miss err=0 us="), std::string::npos) << c.name;
      EXPECT_TRUE(caret_skip_active(pid)) << c.name << ": a miss skips the application";
    }
  }
  app::log_set_min_level(app::LogLevel::Info);
}

TEST_F(CaretProbe, ASlowProbeAnswersButSkipsItsApplicationFor2500Ms) {
  // Three Accessibility requests make a probe: 3 x 20 ms is within the 60 ms
  // budget, 3 x 21 ms is not.
  host::AppOptions fast, slow;
  fast.ax_delay_ms = 20;
  slow.ax_delay_ms = 21;
  int32_t quick = launch("abc", 1, 1, fast);
  ASSERT_TRUE(caret_rect_for_pid(quick));
  EXPECT_FALSE(caret_skip_active(quick));

  int32_t pid = launch("abc", 1, 1, slow);
  auto first = caret_rect_for_pid(pid);
  ASSERT_TRUE(first) << "the slow probe still answers";
  EXPECT_EQ(log_.count("mac/ax", "slow caret probe: 63 ms \u2014 app skipped for 2500 ms"), 1) << log_.text();
  clock_->advance(2499ms);
  EXPECT_EQ(caret_rect_for_pid(pid), std::nullopt);
  clock_->advance(1ms);
  EXPECT_EQ(caret_rect_for_pid(pid), first) << "after 2500 ms the application is probed again";

  // An application slower than the 0.15 s time-out misses at once and is skipped.
  host::AppOptions hung;
  hung.ax_delay_ms = 151;
  int32_t stuck = launch("abc", 1, 1, hung);
  auto before = clock_->now();
  EXPECT_EQ(caret_rect_for_pid(stuck), std::nullopt);
  EXPECT_EQ(clock_->now(), before);
  EXPECT_TRUE(caret_skip_active(stuck));
  EXPECT_EQ(caret_rect_for_pid(0), std::nullopt);
}

TEST_F(CaretProbe, AConcurrentProbeOfTheSameApplicationGetsTheRecentCacheOnly) {
  int32_t a = launch("abc", 1, 1);
  int32_t b = launch("abcdef", 5, 5);
  auto rect_a = ax_caret_rect(a);
  ASSERT_TRUE(rect_a);
  // The cache belongs to a: while another thread probes b, a second probe
  // of b gets nothing.
  ASSERT_TRUE(caret_probe_mark_inflight(b));
  EXPECT_EQ(ax_caret_rect(b), std::nullopt);
  // Another thread probes a now: a second probe of a answers the cache
  // (not the moved caret) while that is younger than 1500 ms.
  ASSERT_TRUE(caret_probe_mark_inflight(a));
  ASSERT_TRUE(host::apps_field_select(a, 3, 3));
  clock_->advance(1000ms);
  EXPECT_EQ(ax_caret_rect(a), rect_a);
  clock_->advance(500ms);
  EXPECT_EQ(ax_caret_rect(a), std::nullopt);
}

TEST_F(CaretProbe, TheFrontmostApplicationsCaretPoint) {
  int32_t pid = launch("hello", 2, 2);
  frontmost_app_on_activate(*host::apps_by_pid(pid));
  EXPECT_EQ(frontmost_caret_point(), (std::pair{int32_t(kX0 + 16), int32_t(kY0 + 16)}));
  frontmost_app_reset();
  EXPECT_EQ(frontmost_caret_point(), std::nullopt);
}

}  // namespace
