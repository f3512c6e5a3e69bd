#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "settings/settings.h"
#include "shell/windows.h"
#include "windows/action_feedback.h"
#include "windows/action_pops.h"
#include "windows/window_access.h"

using namespace quillon;
using namespace quillon::windows;
using namespace std::chrono_literals;
using quillon::testing::EventRecorder;
using quillon::testing::ManualClockScope;
using quillon::testing::test_app;

TEST(ActionFeedbackPlacement, OffsetsFromThePointerAndClampsToTheDesktop) {
  struct Case {
    const char* name;
    FeedbackPlacementInput in;
    int32_t x, y;
    bool moved;
    double px, py;
  } cases[] = {
      {"middle", {960, 540, 1.0, false, std::nullopt, {}}, 810, 452, true, 150, 88},
      {"top-left corner", {10, 20, 1.0, false, std::nullopt, {}}, 0, 0, true, 10, 20},
      {"bottom-right corner", {1915, 1075, 1.0, false, std::nullopt, {}}, 1620, 860, true, 295, 215},
      {"scale 2", {2000, 1000, 2.0, false, std::nullopt, {0, 0, 3840, 2160}}, 1700, 824, true, 150, 88},
      {"scale 2 clamped right", {3830, 2150, 2.0, false, std::nullopt, {0, 0, 3840, 2160}}, 3240, 1720, true, 295, 215},
      {"second display left of the first", {-1000, 300, 1.0, false, std::nullopt, {-1920, 0, 1920, 1080}}, -1150, 212, true, 150, 88},
      {"desktop smaller than the window", {50, 50, 1.0, false, std::nullopt, {0, 0, 200, 100}}, 0, 0, true, 50, 50},
      {"visible, pointer inside: stays", {500, 400, 1.0, true, std::pair{400, 300}, {}}, 400, 300, false, 100, 100},
      {"visible, pointer on the right edge: moves", {700, 400, 1.0, true, std::pair{400, 300}, {}}, 550, 312, true, 150, 88},
      {"hidden, pointer inside: moves", {500, 400, 1.0, false, std::pair{400, 300}, {}}, 350, 312, true, 150, 88},
  };
  for (const auto& c : cases) {
    auto p = action_feedback_place(c.in);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
    EXPECT_EQ(p.moved, c.moved) << c.name;
    EXPECT_DOUBLE_EQ(p.px, c.px) << c.name;
    EXPECT_DOUBLE_EQ(p.py, c.py) << c.name;
  }
}

TEST(ActionPops, EachKindHasItsLabelStyleDurationAndSwitches) {
  using K = ActionFeedbackKind;
  using S = settings::Settings;
  struct Row {
    K kind;
    const char* label;
    const char* style;
    bool S::*gate;
  } rows[] = {
      {K::Copied, "Copied!", "ok", &S::actionPopsCopy},
      {K::Cut, "Cut!", "ok", &S::actionPopsCut},
      {K::Deleted, "Deleted!", "ok", &S::actionPopsCut},
      {K::Swapped, "Swapped!", "ok", &S::actionPopsDidivovuv},
      {K::Prettified, "Prettified!", "ok", &S::actionPopsPrettify},
      {K::NoChanges, "No changes", "dim", &S::actionPopsPrettify},
      {K::Upper, "UPPER", "ok", &S::actionPopsCase},
      {K::Lower, "lower", "ok", &S::actionPopsCase},
      {K::First, "First", "ok", &S::actionPopsCase},
      {K::CopyFailed, "\xE2\x9C\x97 Copy failed", "fail", &S::actionPopsCopy},
      {K::CutFailed, "\xE2\x9C\x97 Cut failed", "fail", &S::actionPopsCut},
      {K::DeleteFailed, "\xE2\x9C\x97 Delete failed", "fail", &S::actionPopsCut},
      {K::SwapFailed, "\xE2\x9C\x97 Swap failed", "fail", &S::actionPopsDidivovuv},
      {K::PrettifyFailed, "\xE2\x9C\x97 Prettify failed", "fail", &S::actionPopsPrettify},
      {K::NoSelection, "\xE2\x9C\x97 No selection", "fail", &S::actionPopsCase},
      {K::CaseFailed, "\xE2\x9C\x97 Case failed", "fail", &S::actionPopsCase},
      {K::OcrCopied, "OCR copied!", "ok", &S::actionPopsOcr},
      {K::NoTextFound, "No text found", "dim", &S::actionPopsOcr},
      {K::OcrFailed, "\xE2\x9C\x97 OCR failed", "fail", &S::actionPopsOcr},
      {K::Empowering, "Empowering\xE2\x80\xA6", "dim", &S::actionPopsOcr},
      {K::AddedToHotswaps, "Added to HS!", "ok", &S::actionPopsDidivovuv},
      {K::AlreadyThere, "Already there", "dim", &S::actionPopsDidivovuv},
      {K::HotswapAddFailed, "\xE2\x9C\x97 HS add failed", "fail", &S::actionPopsDidivovuv},
      {K::NotOnLine, "\xE2\x9C\x97 Not on line", "fail", &S::actionPopsCut},
      {K::AtLineEdge, "At line edge", "dim", &S::actionPopsCut},
      {K::AnchorNotFound, "\xE2\x9C\x97 Anchor not found", "fail", nullptr},
      {K::NoRewindPoint, "\xE2\x9C\x97 No rewind point", "fail", &S::actionPopsCut},
      {K::CheckingConsistency, "Checking consistency\xE2\x80\xA6", "dim", &S::actionPopsPrettify},
      {K::NoBox, "No box \xE2\x80\x94 hold to draw", "dim", &S::actionPopsPrettify},
      {K::BoxDoesNotFit, "Box doesn't fit \xE2\x80\x94 hold to redraw", "dim", &S::actionPopsPrettify},
      {K::TwoApps, "2+ apps \xE2\x80\x94 point at one", "dim", &S::actionPopsPrettify},
      {K::WhichWindow, "Which window? \xE2\x80\x94 hold to redraw", "dim", &S::actionPopsPrettify},
      {K::PasteHijacked, "\xE2\x9C\x97 Paste hijacked", "fail", nullptr},
      {K::AppWindowNotFound, "\xE2\x9C\x97 App window not found", "fail", nullptr},
      {K::LoginInterrupted, "\xE2\x9C\x97 Login interrupted", "fail", nullptr},
      {K::LoginTyping, "Login typing \xE2\x80\x94 keys ignored", "dim", nullptr},
      {K::LoginStopped, "Login stopped", "dim", nullptr},
  };
  ASSERT_EQ(std::size(rows), kActionFeedbackKinds);
  bool S::*const categories[] = {&S::actionPopsCopy, &S::actionPopsCut, &S::actionPopsDidivovuv,
                                 &S::actionPopsPrettify, &S::actionPopsCase, &S::actionPopsOcr};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    ASSERT_EQ(static_cast<size_t>(r.kind), i) << r.label << ": the catalogue order is the numbering";
    const bool fail = std::string(r.style) == "fail";
    const S on = settings::settings_default();
    auto shown = action_pop_request(r.kind, 1, on);
    ASSERT_TRUE(shown) << r.label;
    EXPECT_EQ(shown->label, r.label);
    EXPECT_EQ(shown->style, r.style) << r.label;
    EXPECT_EQ(shown->variant, "pop") << r.label;
    EXPECT_EQ(shown->scale, 1.0) << r.label;
    EXPECT_EQ(shown->duration_ms, fail ? 2300u : 1400u) << r.label;
    EXPECT_EQ(shown->tag, 1) << r.label;
    // Each switch alone turned off.
    S off = on;
    off.actionPopsEnabled = false;
    EXPECT_FALSE(action_pop_request(r.kind, 0, off)) << r.label << ": master off";
    off = on;
    off.actionPopsFailures = false;
    EXPECT_EQ(action_pop_request(r.kind, 0, off).has_value(), !fail) << r.label << ": failures off";
    for (auto category : categories) {
      off = on;
      off.*category = false;
      EXPECT_EQ(action_pop_request(r.kind, 0, off).has_value(), category != r.gate) << r.label;
    }
  }
}

TEST(ActionFeedbackPresent, TheNewestPopOwnsTheWindowAndAnOlderOneDoesNotHideIt) {
  ManualClockScope clock;
  EventRecorder events;
  // The window exists already, so no settle delay.
  ASSERT_TRUE(window_get_or_create(test_app(), "action-feedback").ok());
  quillon::testing::PartsChange desktop([](WindowsParts& p) {
    p.cursor_location_pixels = [] { return std::pair{960, 540}; };
    p.scale_factor_at_pixel = [](int32_t, int32_t) { return 1.0; };
    p.follower_default_bounds = [] { return PixelBounds{}; };
  });
  const uint64_t g0 = pop_generation().load();
  auto w = shell::window_find("action-feedback");

  std::thread first([] { action_feedback_present(test_app(), ActionFeedbackRequest{"one", "ok"}); });
  ASSERT_TRUE(clock.clock().await_waiters(1));
  EXPECT_TRUE(w->visible());
  EXPECT_TRUE(w->click_through());
  EXPECT_EQ(w->frame().x, 810);
  clock.clock().advance(500ms);
  std::thread second([] { action_feedback_present(test_app(), ActionFeedbackRequest{"two", "ok"}); });
  ASSERT_TRUE(clock.clock().await_waiters(2));
  clock.clock().advance(900ms);  // the first one's 1400 ms are over
  first.join();
  EXPECT_TRUE(w->visible()) << "the older pop must leave the newer one's window alone";
  clock.clock().advance(500ms);
  second.join();
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(pop_generation().load(), g0 + 3);

  auto sent = events.events();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event, "action-feedback-pop");
  EXPECT_FALSE(sent[0].target.has_value());
  EXPECT_EQ(sent[0].text, R"({"label":"one","style":"ok","variant":"pop","scale":1.0,"x":150.0,"y":88.0})");
  // The second pop found the pointer inside the visible window: it stayed.
  EXPECT_EQ(sent[1].payload["label"], "two");
  EXPECT_EQ(sent[1].payload["x"], 150.0);
}

TEST(ActionFeedbackPresent, AMissingWindowIsCreatedAndSettledFirst) {
  ManualClockScope clock;
  EventRecorder events;
  shell::window_destroy("action-feedback");
  std::thread t([] { action_feedback_present(test_app(), ActionFeedbackRequest{"fresh", "dim", "pop", 1.0, 1400}); });
  ASSERT_TRUE(clock.clock().await_waiters(1));
  // Settling: created, not yet shown, nothing sent.
  EXPECT_NE(shell::window_find("action-feedback"), nullptr);
  EXPECT_TRUE(events.events().empty());
  clock.clock().advance(300ms);
  // Shown once settled; it then sleeps for its duration.
  for (int i = 0; i < 500 && events.events().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(events.events().size(), 1u);
  ASSERT_TRUE(clock.clock().await_waiters(1));
  EXPECT_TRUE(shell::window_find("action-feedback")->visible());
  clock.clock().advance(1400ms);
  t.join();
  EXPECT_FALSE(shell::window_find("action-feedback")->visible());
}
