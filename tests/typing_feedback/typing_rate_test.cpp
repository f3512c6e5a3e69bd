// The typing rate's meter (bursts, repeats, idle gaps, text at once, take
// backs), the WPM popup's request, and the time-saved statistics: the
// durations' forms, the credit at the measured speed and the batched,
// unstamped hand-over to the settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform_macos/desktop_session_log.h"
#include "account/account_context.h"
#include "app/data_folder.h"
#include "core/clock.h"
#include "typing_feedback/account_service.h"
#include "typing_feedback/musical_notes.h"
#include "typing_feedback/time_saved.h"
#include "keyboard/typing_feedback.h"
#include "typing_feedback/typing_rate.h"
#include "settings/store/settings_store.h"
#include "pipeline_fixture.h"
#include "support/console_capture.h"

namespace {

using namespace quillon;
using namespace quillon::keyboard;
using namespace quillon::typing_feedback;
using platform::macos::Key;
using std::chrono::milliseconds;

// The record as the next account finds it: the account's context ends.
void time_saved_fresh() {
  quillon::account::services_clear();
  quillon::typing_feedback::typing_feedback_account_wire();
  quillon::account::context_destroy();
}

constexpr Key::Code kLetters[] = {Key::KeyA, Key::KeyB, Key::KeyC, Key::KeyD, Key::KeyE, Key::KeyF, Key::KeyG};

// n different keys in turn, `total` from the first to the last; the answers.
std::vector<std::optional<uint32_t>> burst(TypingRateMeter& m, core::SteadyTime& t, int n, milliseconds total) {
  std::vector<std::optional<uint32_t>> out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) t += std::chrono::duration_cast<std::chrono::nanoseconds>(total) / (n - 1);
    out.push_back(m.on_key(Key(kLetters[i % 7]), t));
  }
  return out;
}

TEST(TypingRate, ABurstOfTwentyKeysPopsItsRate) {
  struct Case {
    milliseconds span;
    std::optional<uint32_t> pop;
  } cases[] = {
      {milliseconds(2800), 81},   // 228 / 2.8
      {milliseconds(3000), std::nullopt},  // 76: too slow
      {milliseconds(1900), 120},
  };
  for (const auto& c : cases) {
    TypingRateMeter m;
    core::SteadyTime t{};
    auto answers = burst(m, t, 20, c.span);
    EXPECT_EQ(answers.back(), c.pop) << c.span.count();
    // Only the twentieth key may pop.
    for (int i = 0; i < 19; ++i) EXPECT_FALSE(answers[i]) << i;
  }
}

TEST(TypingRate, AfterAPopTheNextNeedsFortyMoreCharacters) {
  TypingRateMeter m;
  core::SteadyTime t{};
  auto first = burst(m, t, 25, milliseconds(2400));
  EXPECT_TRUE(first[19]);  // the first pop at 20 characters
  EXPECT_EQ(std::count_if(first.begin(), first.end(), [](auto& a) { return a.has_value(); }), 1);
  // Keys 26..59 never pop, the 60th (chars = 20 + 40) does.
  std::vector<std::optional<uint32_t>> more;
  for (int i = 0; i < 40; ++i) {
    t += milliseconds(120);
    more.push_back(m.on_key(Key(kLetters[i % 7]), t));
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(more[i].has_value(), i == 34) << i;
  EXPECT_EQ(more[34], 100u);  // 228 / (19 x 0.12)
  EXPECT_LE(m.ring().size(), kTypingRateRing);
}

TEST(TypingRate, RepeatsPausesAndTakeBacks) {
  TypingRateMeter m;
  core::SteadyTime t{};
  // A held key counts three times, then nothing until another key.
  for (int i = 0; i < 6; ++i) m.on_key(Key::KeyA, t += milliseconds(30));
  EXPECT_EQ(m.chars(), 3u);
  m.on_key(Key::KeyB, t += milliseconds(30));
  m.on_key(Key::KeyA, t += milliseconds(30));
  EXPECT_EQ(m.chars(), 5u);

  // A pause above 1.5 s starts over.
  m.on_key(Key::KeyC, t += milliseconds(1600));
  EXPECT_EQ(m.chars(), 1u);
  EXPECT_EQ(m.ring().size(), 1u);

  // A take-back removes the newest key and forgets the repeat.
  m.take_back();
  EXPECT_EQ(m.chars(), 0u);
  EXPECT_TRUE(m.ring().empty());
  m.take_back();
  EXPECT_EQ(m.chars(), 0u);
  m.on_key(Key::KeyA, t += milliseconds(30));
  m.on_key(Key::KeyA, t += milliseconds(30));
  m.take_back();
  for (int i = 0; i < 3; ++i) m.on_key(Key::KeyA, t += milliseconds(30));
  EXPECT_EQ(m.chars(), 4u);
}

TEST(TypingRate, TextAtOnceStandsInForTheKeysItReplaced) {
  TypingRateMeter m;
  core::SteadyTime t{};
  const core::SteadyTime first = t += milliseconds(100);
  m.on_key(Key::KeyA, first);
  m.on_key(Key::KeyB, t += milliseconds(100));
  m.on_key(Key::KeyC, t += milliseconds(100));
  t += milliseconds(200);
  // Three trigger keys become five characters spread evenly up to now.
  m.word_finished(3, "  hello ", t);
  ASSERT_EQ(m.ring().size(), 5u);
  EXPECT_EQ(m.chars(), 5u);
  for (size_t j = 0; j < 5; ++j) EXPECT_EQ(m.ring()[j], first + (t - first) * static_cast<int64_t>(j + 1) / 5) << j;

  // Text that is not one short word is not counted; neither is text after a pause.
  for (const std::string& text : std::vector<std::string>{"a@b.c", "http://x", "two words", std::string(25, 'x'), "", "   "}) {
    m.word_finished(0, text, t += milliseconds(10));
    EXPECT_EQ(m.chars(), 5u) << text;
  }
  m.word_finished(0, "late", t += milliseconds(1600));
  EXPECT_EQ(m.chars(), 5u);
  TypingRateMeter empty;
  empty.word_finished(0, "word", t);
  EXPECT_EQ(empty.chars(), 0u);
}

TEST(TypingRate, ThePopupShowsTheRateAsSettingsAllow) {
  settings::Settings s;
  struct Case {
    uint32_t wpm;
    std::string style;
    double scale;
  } cases[] = {{81, "pop", 1.01125}, {80, "pop", 1.0}, {119, "pop", 1.43875}, {120, "crit", 1.0},
               {150, "crit", 1.15}, {200, "crit", 1.3}};
  for (const auto& c : cases) {
    auto r = wpm_feedback_request(c.wpm, s);
    ASSERT_TRUE(r) << c.wpm;
    EXPECT_EQ(r->label, std::to_string(c.wpm) + " WPM!");
    EXPECT_EQ(r->variant, "ok");
    EXPECT_EQ(r->style, c.style) << c.wpm;
    EXPECT_NEAR(r->scale, c.scale, 1e-9) << c.wpm;
    EXPECT_EQ(r->duration_ms, 1400u);
  }
  s.actionPopsWpm = false;
  EXPECT_FALSE(wpm_feedback_request(90, s));
  s.actionPopsWpm = true;
  s.actionPopsEnabled = false;
  EXPECT_FALSE(wpm_feedback_request(90, s));
}

TEST(TimeSaved, DurationsReadAsAPersonWouldSayThem) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0.25, "250ms"}, {0, "0ms"},       {-3, "0ms"},     {12.34, "12.3s"}, {59.9, "59.9s"},
               {60, "1m 0s"},   {125, "2m 5s"},   {3599, "59m 59s"}, {3725, "1h 2m"}, {90000, "25h 0m"}};
  for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

class TimeSavedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(app::app_data_dir());
    settings::settings_store_reset_for_testing();
    clock_ = std::make_shared<core::ManualClock>();
    core::set_clock(clock_);
    time_saved_fresh();
  }
  void TearDown() override {
    time_saved_fresh();
    settings::settings_store_reset_for_testing();
    core::set_clock(nullptr);
  }
  static settings::Settings current() {
    auto s = settings::settings_current();
    EXPECT_TRUE(s.ok());
    return s.ok() ? s.value() : settings::Settings{};
  }

  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_;
};

TEST_F(TimeSavedStore, EachExpansionIsCreditedAndEveryFifthIsHandedToTheSettings) {
  const auto stamped = current().settingsUpdatedAt;
  quillon::testing::ConsoleCapture console;
  time_saved_record(3, 203, "Snippet", "sig");
  EXPECT_NE(console.err().find("[TimeSaved] Snippet \"sig\" expanded: 3 chars -> 203 chars | Saved: 1m 0s | KPM: 200 "
                               "| Total saved: 1m 0s (1 expansions)"),
            std::string::npos)
      << console.err();
  // No more characters than the trigger: nothing credited, nothing printed.
  time_saved_record(4, 4, "Snippet", "same");
  EXPECT_EQ(time_saved_stats().expansion_count, 1u);

  for (int i = 0; i < 3; ++i) time_saved_record(3, 203, "Template", "t");
  EXPECT_DOUBLE_EQ(current().totalTimeSavedSeconds, 0);  // four so far: kept in memory
  time_saved_record(3, 203, "Snippet", "sig");
  feedback_threads().wait_idle();  // the hand-over writes on a thread of its own
  EXPECT_DOUBLE_EQ(current().totalTimeSavedSeconds, 300);
  EXPECT_EQ(current().settingsUpdatedAt, stamped);
  EXPECT_DOUBLE_EQ(time_saved_stats().total_seconds, 300);

  // The sixth starts a new batch; one 30 s after the last hand-over flushes alone.
  time_saved_record(3, 203, "Snippet", "sig");
  EXPECT_DOUBLE_EQ(current().totalTimeSavedSeconds, 300);
  clock_->advance(std::chrono::seconds(30));
  time_saved_record(3, 103, "Snippet", "sig");
  feedback_threads().wait_idle();
  EXPECT_DOUBLE_EQ(current().totalTimeSavedSeconds, 390);
  EXPECT_EQ(get_time_saved_stats().text, R"({"total_seconds":390.0,"expansion_count":7,"average_kpm":200.0})");
}

TEST_F(TimeSavedStore, TheReportedTotalIsTheStoredTotalPlusWhatIsNotHandedOverYet) {
  // 50 s from earlier runs in the settings, then one expansion of this run
  // (60 s) still held in memory: the page's title bar and About agree on 110 s.
  ASSERT_TRUE(settings::settings_update_statistics([](settings::Settings& s) { s.totalTimeSavedSeconds = 50; }));
  time_saved_record(3, 203, "Snippet", "sig");
  EXPECT_DOUBLE_EQ(current().totalTimeSavedSeconds, 50);
  EXPECT_DOUBLE_EQ(time_saved_stats().total_seconds, 60);  // this run's share alone
  EXPECT_EQ(get_time_saved_stats().text, R"({"total_seconds":110.0,"expansion_count":1,"average_kpm":200.0})");
}

TEST_F(TimeSavedStore, TheSpeedFollowsTheTypistWithinItsBounds) {
  // 60 keys 100 ms apart: 600 keys a minute, approached step by step.
  for (int i = 0; i < 60; ++i) {
    time_saved_keystroke();
    clock_->advance(milliseconds(100));
  }
  double fast = time_saved_stats().average_kpm;
  EXPECT_GT(fast, 550);
  EXPECT_LE(fast, 600);
  // Keys more than 5 s apart never change it.
  for (int i = 0; i < 10; ++i) {
    clock_->advance(std::chrono::seconds(6));
    time_saved_keystroke();
  }
  EXPECT_DOUBLE_EQ(time_saved_stats().average_kpm, fast);
  // A faster speed saves less time for the same expansion.
  time_saved_record(0, 100, "Snippet", "x");
  EXPECT_NEAR(time_saved_stats().total_seconds, 100 / fast * 60, 1e-9);
}

}  // namespace

namespace keyboard_testing {
namespace {

using namespace quillon::typing_feedback;

// The trigger counts in characters, like the expansion: "éé" (4 bytes) into
// "abc" saves one character's time.
TEST_F(PipelineTest, AnExpansionIsCreditedInCharactersOfBothSides) {
  time_saved_fresh();
  add_snippet("s1", "éé", "abc");
  type("éé ");
  drain();
  ASSERT_EQ(deliveries().size(), 1u);
  auto stats = time_saved_stats();
  EXPECT_EQ(stats.expansion_count, 1u);
  EXPECT_NEAR(stats.total_seconds, 1 / kDefaultKeysPerMinute * 60, 1e-9);
  time_saved_fresh();
}

}  // namespace
}  // namespace keyboard_testing
