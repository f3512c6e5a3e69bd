// The prettify state and the capture on the manual clock: the claim and its
// stale take-over, the ticked actions, the status and its expiries, the
// clear, the drawn-box run, the capture commands and the hold hand-over.
#include <gtest/gtest.h>

#include <thread>

#include "../platform_macos/desktop_session_log.h"
#include "core/clock.h"
#include "fake_parts.h"
#include "prettify/prettify_capture.h"
#include "prettify/prettify_state.h"

namespace quillon::prettify {
namespace {

using namespace std::chrono_literals;
using platform::macos::Key;

class PrettifyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_clock(clock_);
    app::log_set_min_level(app::LogLevel::Debug);
    st_ = std::make_unique<PrettifyState>(fake_.parts(), busy_);
  }
  void TearDown() override {
    settle();
    st_.reset();
    app::log_set_min_level(app::LogLevel::Info);
    core::set_clock(nullptr);
  }
  // Runs the state's threads to their end, moving the clock on only while
  // every one of them sleeps on it.
  void settle() {
    for (int i = 0; i < 100000 && !fake_.threads().idle(); ++i) {
      auto busy = fake_.threads().busy();
      bool all_sleep = !busy.empty();
      for (auto id : busy) all_sleep = all_sleep && clock_->sleeping(id);
      if (all_sleep) clock_->advance(5ms);
      else std::this_thread::sleep_for(200us);
    }
    fake_.threads().wait_idle();
  }
  // Where a log line stands in the log (npos when absent).
  size_t at(const std::string& target, const std::string& message) {
    return log_.text().find("[" + target + "] " + message);
  }
  std::string status() { return prettify_status_json(st_->status_snapshot()).dump(); }

  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  FakeParts fake_;
  std::atomic<bool> busy_{false};
  std::unique_ptr<PrettifyState> st_;
};

TEST_F(PrettifyStateTest, AFreshStateAnswersTheIdleStatus) {
  EXPECT_EQ(status(), R"({"busy":false,"armed":false,"armedAgeSecs":0,"capturing":false,"last":null})");
}

TEST_F(PrettifyStateTest, AClaimHoldsForSixtySecondsThenIsTakenOverWithAWarning) {
  clock_->advance(1s);
  ASSERT_TRUE(st_->capture_claim());
  EXPECT_TRUE(busy_.load()) << "a claim marks the selection busy";
  EXPECT_TRUE(st_->capture_is_active());
  EXPECT_NE(status().find(R"("capturing":true)"), std::string::npos);
  clock_->advance(59999ms);
  EXPECT_FALSE(st_->capture_claim());
  clock_->advance(1ms + 250ms);
  EXPECT_FALSE(st_->capture_is_active());
  EXPECT_TRUE(st_->capture_claim());
  EXPECT_EQ(log_.count("prettify", "stealing a stale capture claim (expired 250ms ago) \u2014 the previous capture "
                                   "never reported back"),
            1);
  st_->capture_reset();
  EXPECT_FALSE(st_->capture_is_active());
  EXPECT_FALSE(busy_.load());
  // While a hold overlay is up no claim is granted, whatever the deadline.
  st_->capturing().store(true);
  EXPECT_FALSE(st_->capture_claim());
  EXPECT_TRUE(st_->capture_is_active());
}

TEST_F(PrettifyStateTest, TheTickedActionsAreStoredAsOneByte) {
  struct Case {
    bool consistency, grammar;
    uint8_t byte;
  };
  for (Case c : {Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}}) {
    fake_.set([&](settings::Settings& s) {
      s.textEditorConsistency = c.consistency;
      s.textEditorGrammar = c.grammar;
    });
    EXPECT_TRUE(st_->arm_ticked_actions());
    EXPECT_EQ(st_->ticked().load(), c.byte);
    EXPECT_EQ(st_->armed_actions().grammar, c.grammar);
  }
  // Nothing ticked: the press is ignored, the earlier byte stays.
  fake_.set([](settings::Settings& s) { s.textEditorConsistency = s.textEditorGrammar = false; });
  EXPECT_FALSE(st_->arm_ticked_actions());
  settle();
  EXPECT_EQ(st_->ticked().load(), 3);
  EXPECT_EQ(log_.count("prettify", "press ignored: no Text-Editor action ticked"), 1);
  EXPECT_TRUE(fake_.called("pop:Nothing ticked \u2014 see Text-Editor"));
  // The pop follows the pop switches.
  fake_.clear();
  fake_.set([](settings::Settings& s) { s.actionPopsPrettify = false; });
  EXPECT_FALSE(st_->arm_ticked_actions());
  settle();
  EXPECT_TRUE(fake_.calls().empty());
  // Unreadable settings: nothing ticked, the feature off.
  fake_.settings_unreadable = true;
  EXPECT_FALSE(st_->arm_ticked_actions());
  EXPECT_FALSE(st_->feature_enabled());
}

TEST_F(PrettifyStateTest, TheStatusReportsAndExpiresTheStoredSlots) {
  const auto now = core::clock().now();
  st_->armed_put(ArmedState{now});
  st_->last_result_put(LastResult{{{"L4-L5", "laterality differs", "high"}, {"x", "y", std::nullopt}}, "ocr", now});
  clock_->advance(179s);
  EXPECT_EQ(status(),
            R"({"busy":false,"armed":true,"armedAgeSecs":179,"capturing":false,"last":{"findings":[)"
            R"({"excerpt":"L4-L5","reason":"laterality differs","confidence":"high"},{"excerpt":"x","reason":"y"}],)"
            R"("sourceKind":"ocr","ageSecs":179}})");
  clock_->advance(1s);
  EXPECT_NE(status().find(R"("armed":false,"armedAgeSecs":0)"), std::string::npos) << "stale after 180 s";
  clock_->advance(1799s - 180s);
  EXPECT_NE(status().find(R"("ageSecs":1799)"), std::string::npos);
  EXPECT_EQ(log_.count("prettify", "last result expired after idle"), 0);
  clock_->advance(1s);
  EXPECT_NE(status().find(R"("last":null)"), std::string::npos);
  EXPECT_EQ(log_.count("prettify", "last result expired after idle"), 1);
  // The stale armed state stays in its slot until a clear.
  st_->clear_state();
  EXPECT_EQ(log_.count("prettify", "cleared: armed=true last=false"), 1);
}

TEST_F(PrettifyStateTest, AClearWithNothingStoredLogsNothingButResetsTheHighlights) {
  bool dropped = false;
  st_->highlight_feed_open([&] { dropped = true; });
  st_->clear_state();
  st_->grammarify_undo_clear();
  settle();
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(st_->highlight_feed_closed());
  EXPECT_TRUE(fake_.called("highlights-reset"));
  EXPECT_EQ(log_.text().find("cleared:"), std::string::npos);
  st_->grammar_undo_put(GrammarUndo{core::clock().now()});
  st_->grammarify_undo_clear();
  EXPECT_EQ(log_.count("grammarify", "cleared: undo dropped"), 1);
}

TEST_F(PrettifyStateTest, TheDrawnBoxRunEndsWithTheFailureNotice) {
  // Consistency alone: the run line, then the rejection, then the pop.
  st_->ticked().store(1);
  add_region(*st_, {10, 20, 300, 40});
  settle();
  size_t run = at("prettify", "run from drawn box: 300x40 saved=false consistency=true grammar=false");
  size_t warn = at("prettify", "region capture rejected: screen capture is Windows-only");
  ASSERT_NE(run, std::string::npos) << log_.text();
  ASSERT_NE(warn, std::string::npos);
  EXPECT_LT(run, warn);
  EXPECT_NE(log_.text().find("WARN"), std::string::npos);
  EXPECT_EQ(fake_.calls(), std::vector<std::string>{"toast:failed"});

  // With grammar: its own target, the cue, no rejection line.
  fake_.clear();
  st_->ticked().store(2);
  add_region(*st_, {0, 0, 120, 30});
  settle();
  EXPECT_NE(at("grammarify", "run from drawn box: 120x30 saved=false consistency=false grammar=true"), std::string::npos);
  EXPECT_EQ(log_.count("prettify", "region capture rejected: screen capture is Windows-only"), 1);
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"cue", "toast:failed"}));

  // An empty box from the page runs nothing.
  fake_.clear();
  add_region(*st_, {5, 5, 0, 40});
  settle();
  EXPECT_TRUE(fake_.calls().empty());
  EXPECT_NE(log_.text().find("prettify_add_region: ignoring an empty box 0x40"), std::string::npos);
}

TEST_F(PrettifyStateTest, TheHoldCommandsKeepTheirRules) {
  st_->hold_ack(7);
  st_->hold_ack(5);
  EXPECT_EQ(st_->hold_confirmed(), 7u);
  st_->hold_ack(9);
  EXPECT_EQ(st_->hold_confirmed(), 9u);

  hold_rect(*st_, {1, 2, 30, 40});
  EXPECT_FALSE(st_->hold_box_take().has_value()) << "a box outside a hold is ignored";
  st_->capturing().store(true);
  EXPECT_TRUE(capture_hold(*st_));
  hold_rect(*st_, {1, 2, 30, 40});
  hold_rect(*st_, {1, 2, 30, 0});
  EXPECT_EQ(st_->hold_box_take(), (CaptureRect{1, 2, 30, 40}));

  // Cancel ends the claim and the hold at once.
  ASSERT_TRUE(st_->capture_is_active());
  capture_cancel(*st_);
  EXPECT_FALSE(st_->capture_is_active());
  EXPECT_FALSE(capture_hold(*st_));
}

TEST_F(PrettifyStateTest, TheRunButtonOpensOneOverlayPerClaim) {
  fake_.set([](settings::Settings& s) { s.textEditorGrammar = false; });
  trigger_capture(*st_);
  settle();
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"warmup", "release-modifiers", "overlay-show", "overlay-focus",
                                                     R"(prettify-capture-start {"hold":false})"}));
  EXPECT_EQ(log_.count("prettify", "capture overlay shown: mode=click"), 1);
  // The page never reports back: a second press within the claim opens nothing.
  fake_.clear();
  clock_->advance(30s);
  trigger_capture(*st_);
  settle();
  EXPECT_TRUE(fake_.calls().empty());
  clock_->advance(31s);
  trigger_capture(*st_);
  settle();
  EXPECT_TRUE(fake_.called(R"(prettify-capture-start {"hold":false})"));
  EXPECT_NE(log_.text().find("stealing a stale capture claim"), std::string::npos);

  // Nothing ticked: the notice, no overlay.
  capture_cancel(*st_);
  fake_.clear();
  fake_.set([](settings::Settings& s) { s.textEditorConsistency = false; });
  trigger_capture(*st_);
  settle();
  EXPECT_EQ(fake_.calls(), std::vector<std::string>{"pop:Nothing ticked \u2014 see Text-Editor"});

  // The overlay window cannot be made: the claim goes, the failure shows.
  fake_.clear();
  fake_.set([](settings::Settings& s) { s.textEditorGrammar = true; });
  fake_.overlay_fails = true;
  trigger_capture(*st_);
  settle();
  EXPECT_FALSE(st_->capture_is_active());
  EXPECT_FALSE(busy_.load());
  EXPECT_TRUE(fake_.called("toast:failed"));
  EXPECT_EQ(log_.count("prettify", "capture overlay unavailable: window table refused"), 1);
}

TEST_F(PrettifyStateTest, AHoldHandsTheDrawnBoxOverBeforeTheRun) {
  fake_.set([](settings::Settings& s) { s.textEditorGrammar = false; });
  // The page: on the finish event, the box, then the confirmation.
  fake_.on_emit = [this](const std::string& event, const nlohmann::json& payload) {
    if (event != "prettify-hold-finish") return;
    hold_rect(*st_, {100, 200, 320, 48});
    st_->hold_ack(payload.at("gen").get<uint64_t>());
  };
  shortcut_press(*st_, Key::KeyT);
  EXPECT_TRUE(shortcut_repeat(*st_, Key::KeyT)) << "the held key's repeats are swallowed";
  EXPECT_FALSE(shortcut_repeat(*st_, Key::KeyR));
  settle();  // the 250 ms check shows the overlay in hold mode
  EXPECT_TRUE(fake_.called(R"(prettify-capture-start {"hold":true})"));
  EXPECT_TRUE(capture_hold(*st_));
  EXPECT_EQ(log_.count("prettify", "capture overlay shown: mode=hold"), 1);
  EXPECT_FALSE(shortcut_release(*st_, Key::KeyR));
  EXPECT_TRUE(shortcut_release(*st_, Key::KeyT));
  settle();
  EXPECT_TRUE(fake_.called(R"(prettify-hold-finish {"gen":1})"));
  EXPECT_TRUE(fake_.called("overlay-hide"));
  EXPECT_FALSE(st_->capture_is_active());
  EXPECT_NE(at("prettify", "run from drawn box: 320x48 saved=false consistency=true grammar=false"),
            std::string::npos);

  // A page that never answers: the hand-over waits 400 ms, then no box.
  fake_.on_emit = nullptr;
  fake_.clear();
  shortcut_press(*st_, Key::KeyT);
  settle();
  ASSERT_TRUE(shortcut_release(*st_, Key::KeyT));
  settle();
  EXPECT_TRUE(fake_.called(R"(prettify-hold-finish {"gen":2})"));
  EXPECT_EQ(log_.count("prettify", "hold released with no box drawn (acked=false)"), 1);

  // Both Shift keys during a hold cancel it.
  shortcut_press(*st_, Key::KeyT);
  settle();
  emergency_release(*st_);
  settle();
  EXPECT_EQ(log_.count("prettify", "hold cancelled"), 1);
  EXPECT_FALSE(shortcut_release(*st_, Key::KeyT)) << "the release after a cancel goes on";
}

TEST_F(PrettifyStateTest, AReleaseWithinTheCheckIsATap) {
  shortcut_press(*st_, Key::KeyT);
  clock_->advance(100ms);
  ASSERT_TRUE(shortcut_release(*st_, Key::KeyT));
  settle();
  EXPECT_EQ(log_.count("prettify", "tap: nothing under the mouse and no visible app has a box"), 1);
  EXPECT_TRUE(fake_.called("toast:no-box"));
  EXPECT_FALSE(fake_.called(R"(prettify-capture-start {"hold":true})")) << "the check finds the tap over";
  // Signed out: a press does nothing, and its release is not the feature's.
  fake_.clear();
  fake_.signed_in = false;
  shortcut_press(*st_, Key::KeyT);
  EXPECT_FALSE(shortcut_release(*st_, Key::KeyT));
  settle();
  EXPECT_TRUE(fake_.calls().empty());
}

}  // namespace
}  // namespace quillon::prettify
