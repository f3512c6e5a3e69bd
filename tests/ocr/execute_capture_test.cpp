// The waiting side of the region capture, on the manual clock: the overlay
// is a recording stand-in, the capture command's side is played by the test.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <future>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "ocr/capture_slot.h"
#include "ocr/execute_capture.h"

namespace quillon::ocr {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class ExecuteCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { core::set_clock(clock_); }
  void TearDown() override { core::set_clock(nullptr); }

  CaptureOverlay overlay() {
    CaptureOverlay o;
    o.ensure_ready = [this]() -> core::Status {
      if (!ready_error_.empty()) return core::err(ready_error_);
      return {};
    };
    o.show = [this] { note("show"); };
    o.focus = [this] { note("focus"); };
    o.hide = [this] { note("hide"); };
    o.emit_config = [this](const std::optional<std::string>& prompt) -> core::Status {
      note("config:" + prompt.value_or("null"));
      return {};
    };
    return o;
  }

  // Runs a capture on its own thread and drives the clock until it waits
  // for its result.
  void start(std::optional<std::string> prompt = "Draw") {
    std::promise<std::thread::id> id;
    auto id_future = id.get_future();
    outcome_ = std::async(std::launch::async, [this, prompt, id = std::move(id)]() mutable {
      id.set_value(std::this_thread::get_id());
      return ocr_execute_capture(overlay(), prompt);
    });
    tid_ = id_future.get();
    while (!ocr_capture_waiting() && outcome_.wait_for(0s) != std::future_status::ready) step(10ms);
  }
  // Moves the clock on once the capture sleeps.
  void step(std::chrono::milliseconds d) {
    // Only while the capture sleeps for a time still ahead: a woken thread
    // must run before the clock moves again.
    if (clock_->sleeping(tid_))
      clock_->advance(d);
    else
      std::this_thread::yield();
  }
  CaptureOutcome finish(std::chrono::milliseconds step_size = 100ms) {
    while (outcome_.wait_for(0s) != std::future_status::ready) step(step_size);
    return outcome_.get();
  }
  void note(std::string s) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(s));
  }
  std::vector<std::string> calls() {
    std::lock_guard g(mu_);
    return calls_;
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  quillon::testing::SessionLogCapture log_;
  std::future<CaptureOutcome> outcome_;
  std::thread::id tid_;
  std::string ready_error_;
  std::mutex mu_;
  std::vector<std::string> calls_;
};

TEST_F(ExecuteCaptureTest, EscOnTheOverlayCancelsAndHidesIt) {
  start("Draw a box");
  EXPECT_TRUE(capture_overlay_flag().load());
  EXPECT_THAT(calls(), ElementsAre("show", "focus", "config:Draw a box"));
  ocr_capture_cancel();
  auto out = finish();
  EXPECT_EQ(out.kind, CaptureOutcomeKind::Cancelled);
  EXPECT_EQ(calls().back(), "hide");
  EXPECT_FALSE(capture_overlay_flag().load());
  EXPECT_EQ(log_.count("ocr", "capture cancelled by user (Esc)"), 1);
}

TEST_F(ExecuteCaptureTest, NoBoxFor60SecondsTimesOut) {
  start();
  clock_->advance(59s);  // the capture sleeps in 100 ms polls
  ASSERT_NE(outcome_.wait_for(50ms), std::future_status::ready);
  auto out = finish();
  EXPECT_EQ(out.kind, CaptureOutcomeKind::TimedOut);
  EXPECT_EQ(calls().back(), "hide");
  EXPECT_FALSE(ocr_capture_waiting());
  EXPECT_EQ(log_.count("ocr", "capture timed out with no selection (60s)"), 1);
}

TEST_F(ExecuteCaptureTest, ResultsBecomeOutcomes) {
  struct Case {
    OcrResult result;
    CaptureOutcomeKind kind;
    std::string value;
  };
  const Case cases[] = {
      {{true, "two words\nline", std::nullopt, std::nullopt}, CaptureOutcomeKind::Text, "two words\nline"},
      {{true, "  padded  ", std::nullopt, std::nullopt}, CaptureOutcomeKind::Text, "  padded  "},
      {{true, "   ", std::nullopt, std::nullopt}, CaptureOutcomeKind::Empty, ""},
      {{true, std::nullopt, std::nullopt, std::nullopt}, CaptureOutcomeKind::Empty, ""},
      {{false, std::nullopt, std::nullopt, std::nullopt}, CaptureOutcomeKind::Failed, "OCR failed"},
      {{false, std::nullopt, "Screen capture failed: x", std::nullopt}, CaptureOutcomeKind::Failed,
       "Screen capture failed: x"},
  };
  for (const auto& c : cases) {
    start();
    ocr_capture_hand_over(c.result);
    auto out = finish();
    EXPECT_EQ(out.kind, c.kind) << c.value;
    EXPECT_EQ(c.kind == CaptureOutcomeKind::Failed ? out.error : out.text, c.value);
    EXPECT_FALSE(capture_overlay_flag().load());
  }
  EXPECT_EQ(log_.count("ocr", "OCR failed: OCR failed"), 1);
}

TEST_F(ExecuteCaptureTest, AnOverlayThatIsNotReadyFailsWithoutTouchingAnything) {
  ready_error_ = "window 'ocr-selection' did not report ready";
  capture_overlay_flag().store(false);
  outcome_ = std::async(std::launch::async, [this] { return ocr_execute_capture(overlay(), std::nullopt); });
  auto out = outcome_.get();
  EXPECT_EQ(out.kind, CaptureOutcomeKind::Failed);
  EXPECT_EQ(out.error, ready_error_);
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(capture_overlay_flag().load());
}

TEST_F(ExecuteCaptureTest, ArmingDropsALeftoverResultAndEsc) {
  ocr_capture_hand_over({true, "stale", std::nullopt, std::nullopt});
  ocr_capture_cancel();
  start();
  clock_->advance(1s);
  EXPECT_NE(outcome_.wait_for(50ms), std::future_status::ready);
  ocr_capture_hand_over({true, "fresh", std::nullopt, std::nullopt});
  EXPECT_EQ(finish().text, "fresh");
}

TEST(CaptureWaitRace, AResultWrittenBetweenTheTwoLooksIsReturned) {
  // The command writes the slot and clears the flag after the waiter found
  // the slot empty and before it looks at the flag.
  std::optional<OcrResult> slot;
  bool waiting = true;
  int takes = 0;
  CaptureSlotView v;
  v.take = [&]() -> std::optional<OcrResult> {
    ++takes;
    auto out = std::move(slot);
    slot.reset();
    if (takes == 1) {
      slot = OcrResult{true, "late", std::nullopt, std::nullopt};
      waiting = false;
    }
    return out;
  };
  v.waiting = [&] { return waiting; };
  v.cancelled = [] { return false; };
  v.disarm = [&] { waiting = false; };
  auto w = ocr_capture_wait(v);
  EXPECT_EQ(w.end, WaitEnd::Result);
  ASSERT_TRUE(w.result);
  EXPECT_EQ(w.result->text, "late");
}

}  // namespace
}  // namespace quillon::ocr
