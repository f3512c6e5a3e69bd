#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai_indicator/ai_indicator.h"
#include "core/clock.h"

namespace quillon::ai_indicator {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A window that records what the indicator does with it. Readiness can be
// held back to model a page that is still loading.
class RecordingWindow {
 public:
  IndicatorWindow window(bool spawn_fails = false) {
    IndicatorWindow w;
    w.available = [] { return true; };
    if (spawn_fails) w.spawn = [](std::function<void()>) -> core::Status { return core::err("no threads left"); };
    w.missing = [] { return false; };
    w.ensure_ready = [this]() -> core::Status {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return ready_; });
      return {};
    };
    w.show = [this] { note("show"); };
    w.hide = [this] { note("hide"); };
    w.emit = [this](State s, Tint t) { note(std::string(state_name(s)) + "/" + tint_name(t)); };
    w.shown_note = [](bool, core::SteadyTime) {};
    return w;
  }
  void hold_readiness() {
    std::lock_guard g(mu_);
    ready_ = false;
  }
  void release_readiness() {
    std::lock_guard g(mu_);
    ready_ = true;
    cv_.notify_all();
  }
  std::vector<std::string> calls() {
    std::lock_guard g(mu_);
    return calls_;
  }
  void clear() {
    std::lock_guard g(mu_);
    calls_.clear();
  }

 private:
  void note(std::string s) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(s));
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = true;
  std::vector<std::string> calls_;
};

class AiIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_clock(clock_);
    ai_indicator_reset_for_testing();
    ai_indicator_connect(rec_.window());
  }
  void TearDown() override {
    rec_.release_readiness();
    // Let any pending hide run out.
    while (!ai_indicator_threads().wait_idle_for(10ms)) clock_->advance(2s);
    ai_indicator_connect(std::nullopt);
    ai_indicator_reset_for_testing();
    core::set_clock(nullptr);
  }
  // The hide thread is asleep on the clock; move the clock on and let it act.
  void advance_hide(std::chrono::milliseconds d) {
    ASSERT_TRUE(clock_->await_waiters(1));
    clock_->advance(d);
  }
  void settle() { ai_indicator_wait_idle(); }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  RecordingWindow rec_;
};

TEST_F(AiIndicatorTest, OneRequestShowsRunningThenDoneAndHidesAfter950Ms) {
  auto guard = ai_indicator_begin(Tint::Ocr);
  ASSERT_TRUE(guard);
  settle();
  EXPECT_THAT(rec_.calls(), ElementsAre("running/ocr", "show"));
  EXPECT_TRUE(ai_indicator_snapshot().shown);

  guard->done();
  EXPECT_THAT(rec_.calls(), ElementsAre("running/ocr", "show", "done/ocr"));
  advance_hide(949ms);
  EXPECT_TRUE(ai_indicator_snapshot().shown);
  clock_->advance(1ms);
  settle();
  EXPECT_THAT(rec_.calls(), ElementsAre("running/ocr", "show", "done/ocr", "hide"));
  EXPECT_FALSE(ai_indicator_snapshot().shown);
}

TEST_F(AiIndicatorTest, AFailedRequestStaysOnScreenFor1500Ms) {
  {
    auto guard = ai_indicator_begin(Tint::Ocr);
    settle();
  }  // dropped without done: failed
  EXPECT_EQ(rec_.calls().back(), "failed/ocr");
  advance_hide(1499ms);
  EXPECT_TRUE(ai_indicator_snapshot().shown);
  clock_->advance(1ms);
  settle();
  EXPECT_EQ(rec_.calls().back(), "hide");
}

TEST_F(AiIndicatorTest, OverlappingRequestsShareOneIndicator) {
  auto first = ai_indicator_begin(Tint::Prettify);
  settle();
  auto second = ai_indicator_begin(Tint::Ocr);
  EXPECT_THAT(rec_.calls(), ElementsAre("running/prettify", "show", "running/ocr"));
  // Finishing the first keeps running, in the newest request's tint.
  first->done();
  EXPECT_EQ(ai_indicator_snapshot().state, State::Running);
  EXPECT_EQ(rec_.calls().size(), 3u);
  second.reset();  // failed
  EXPECT_EQ(rec_.calls().back(), "failed/ocr");
  advance_hide(1500ms);
  settle();
  EXPECT_EQ(rec_.calls().back(), "hide");
}

TEST_F(AiIndicatorTest, ABeginDuringTheHideDelayCancelsTheHide) {
  auto g1 = ai_indicator_begin(Tint::Ocr);
  settle();
  g1->done();
  advance_hide(500ms);
  auto g2 = ai_indicator_begin(Tint::Ocr);
  EXPECT_EQ(rec_.calls().back(), "running/ocr");
  clock_->advance(500ms);  // the first hide wakes and finds a new spell
  settle();
  EXPECT_TRUE(ai_indicator_snapshot().shown);
  EXPECT_THAT(rec_.calls(), ::testing::Not(::testing::Contains("hide")));
  g2->done();
  advance_hide(950ms);
  settle();
  EXPECT_EQ(rec_.calls().back(), "hide");
}

TEST_F(AiIndicatorTest, FinishedTokensAndUnknownTokensAreIgnored) {
  auto g = ai_indicator_begin(Tint::Grammarify);
  settle();
  const uint64_t token = g->token();
  g->done();
  const auto after_done = rec_.calls();
  ai_indicator_finish(token, State::Failed);  // finished once already
  ai_indicator_finish(token + 1000, State::Failed);
  g.reset();  // the guard's drop after done does nothing more
  EXPECT_EQ(rec_.calls(), after_done);
  EXPECT_EQ(ai_indicator_snapshot().state, State::Done);
}

TEST_F(AiIndicatorTest, AFinishBeforeTheWindowIsReadyShowsTheFinalStateWhenReadyInTime) {
  rec_.hold_readiness();
  auto g = ai_indicator_begin(Tint::Ocr);
  g->done();
  EXPECT_TRUE(rec_.calls().empty());  // nothing shown, nothing emitted
  // The hide thread sleeps; the window becomes ready within the delay.
  ASSERT_TRUE(clock_->await_waiters(1));
  rec_.release_readiness();
  while (!ai_indicator_snapshot().shown) std::this_thread::yield();
  EXPECT_THAT(rec_.calls(), ElementsAre("done/ocr", "show"));
  clock_->advance(950ms);
  settle();
  EXPECT_THAT(rec_.calls(), ElementsAre("done/ocr", "show", "hide"));
}

TEST_F(AiIndicatorTest, AFinishBeforeTheWindowIsReadyIsNeverShownWhenTheHideComesFirst) {
  rec_.hold_readiness();
  auto g = ai_indicator_begin(Tint::Ocr);
  const uint64_t spell = ai_indicator_snapshot().generation;
  g->done();
  advance_hide(950ms);
  // The hide thread ran: the generation moved on.
  while (ai_indicator_snapshot().generation == spell) std::this_thread::yield();
  rec_.release_readiness();
  settle();
  EXPECT_TRUE(rec_.calls().empty());
  EXPECT_FALSE(ai_indicator_snapshot().shown);
}

TEST_F(AiIndicatorTest, ThreadsThatCannotStartLeaveNothingShown) {
  ai_indicator_connect(rec_.window(/*spawn_fails=*/true));
  auto g = ai_indicator_begin(Tint::Ocr);
  ASSERT_TRUE(g);
  g->done();
  auto s = ai_indicator_snapshot();
  EXPECT_FALSE(s.shown);
  EXPECT_TRUE(s.active.empty());
  EXPECT_TRUE(rec_.calls().empty());
}

TEST_F(AiIndicatorTest, NothingHappensBeforeTheApplicationHasItsHandle) {
  auto w = rec_.window();
  w.available = [] { return false; };
  ai_indicator_connect(w);
  EXPECT_FALSE(ai_indicator_begin(Tint::Ocr));
  EXPECT_TRUE(ai_indicator_snapshot().active.empty());
}

}  // namespace
}  // namespace quillon::ai_indicator
