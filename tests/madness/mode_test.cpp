// The mode on the manual clock: an action's keys are posted and the action
// then waits 10 ms of clock time, so keys typed "during" it are queued until
// the test moves the clock on.
#include <gtest/gtest.h>

#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_layer.h"
#include "keyboard/modal_mode.h"
#include "madness/caret_locator.h"
#include "madness/hook_steps.h"
#include "madness/mode.h"
#include "madness/rewind.h"
#include "platform/host/apps.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "settings/store/settings_store.h"
#include "support/fake_mode.h"
#include "windows/command_overlay.h"
#include "windows/overlay_pool.h"
#include "windows/window_access.h"
#include "windows/windows_threads.h"

using namespace quillon;
using namespace quillon::madness;
using namespace std::chrono_literals;
using platform::macos::Key;

namespace {

constexpr int64_t kMacDownArrow = 125, kMacReturn = 36;

class Mode : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::ManualClockScope clock_;
  quillon::testing::EventRecorder events_;

  void SetUp() override {
    // The overlay is ready: entry does not wait for a page.
    windows::on_window_ready({{"label", "command-overlay-0"}});
    platform::host::event_post_record(true);
    (void)platform::host::event_post_take_recorded();
    madness_enter(quillon::testing::test_app());
    ASSERT_TRUE(madness_active());
  }
  void TearDown() override {
    madness_exit(quillon::testing::test_app());
    settle();
    // The overlays' delayed hide sleeps on this test's clock.
    for (int i = 0; i < 2000 && !windows::windows_threads().idle(); ++i) {
      clock_.clock().advance(windows::kOverlayHideDelay);
      std::this_thread::sleep_for(1ms);
    }
    platform::host::event_post_record(false);
  }

  void type(char c, bool shift = false) {
    madness_handle_key(MadnessKey{Key::Unknown, 0, static_cast<char32_t>(c), false, false, shift}, quillon::testing::test_app(),
                       false);
  }
  // Moves the clock on until no action runs and nothing is queued.
  void settle() {
    for (int i = 0; i < 5000; ++i) {
      if (madness_actions_in_flight() == 0 && madness_threads().idle()) return;
      if (clock_.clock().waiters() > 0) clock_.clock().advance(5ms);
      std::this_thread::sleep_for(200us);
    }
    FAIL() << "actions did not finish";
  }
  void wait_for_action() {
    for (int i = 0; i < 5000 && clock_.clock().waiters() == 0; ++i) std::this_thread::sleep_for(200us);
  }
  int key_downs(int64_t keycode) {
    // Posted events are processed on the host's thread: wait for them.
    platform::host::event_wait_processed(platform::host::event_post(platform::host::TapLocation::HID, nullptr));
    int n = 0;
    for (auto& p : platform::host::event_post_take_recorded())
      if (p.event && p.event->type() == platform::host::kEventKeyDown &&
          p.event->integer_field(platform::host::kFieldKeyboardKeycode) == keycode)
        ++n;
    return n;
  }
};

}  // namespace

TEST_F(Mode, AHeldKeyDuringAnActionIsOneEntryReplayedAsFourMotions) {
  type('d');
  wait_for_action();
  ASSERT_EQ(madness_actions_in_flight(), 1u);
  for (int i = 0; i < 4; ++i) type('d');
  settle();
  EXPECT_EQ(key_downs(kMacDownArrow), 5);
  // An action can end before the drain looks again, so one drain may replay
  // several entries: the entries drained add up to the four held repeats.
  int drained = 0;
  for (int n = 1; n <= 4; ++n) drained += n * log_.count("madness", "queue: drained " + std::to_string(n) + " entries");
  EXPECT_EQ(drained, 4);
}

TEST_F(Mode, TheSeventeenthQueuedKeyIsDroppedAndExitClearsTheQueue) {
  type('d');
  wait_for_action();
  for (char c : std::string("abcdefghijklmnopq")) type(c);
  EXPECT_EQ(log_.count("madness", "queue: full at 16 entries, key dropped"), 1);
  madness_exit(quillon::testing::test_app());
  EXPECT_EQ(log_.count("madness", "queue: cleared 16 entries on exit"), 1);
  settle();
  EXPECT_EQ(key_downs(kMacDownArrow), 1);
}

TEST_F(Mode, KeysQueuedMoreThanFiveSecondsBeforeTheActionEndsAreDiscarded) {
  type('d');
  wait_for_action();
  type('d');
  type('f');
  clock_.clock().advance(6s);
  settle();
  EXPECT_EQ(log_.count("madness", "queue: discarded 2 entries (stale)"), 1);
  EXPECT_EQ(key_downs(kMacDownArrow), 1);
  EXPECT_TRUE(madness_active());
}

TEST_F(Mode, ACountedRepeatRunsTheLastRepeatableCommandThatManyTimes) {
  type('o');  // open a line below
  settle();
  EXPECT_EQ(key_downs(kMacReturn), 1);
  type('3');
  type('.');
  settle();
  EXPECT_EQ(key_downs(kMacReturn), 3);
  // Motions are not repeatable: "." after "d" still opens a line.
  type('d');
  type('.');
  settle();
  EXPECT_EQ(key_downs(kMacReturn), 1);
}

TEST_F(Mode, EntryAndExitShowTheStateOnTheOverlayAndReleaseTheLayer) {
  madness_emit_state();
  auto states = events_.events();
  ASSERT_FALSE(states.empty());
  const auto& st = states.back();
  EXPECT_EQ(st.event, "madness-state");
  EXPECT_EQ(st.target, std::optional<std::string>("command-overlay-0"));
  EXPECT_EQ(st.payload["active"], true);
  EXPECT_EQ(st.payload["monitorW"], 1920);
  EXPECT_EQ(st.payload["legend"]["base"][0], (nlohmann::json{{"key", "a"}, {"label", "line start"}}));
  EXPECT_EQ(windows::command_overlay_users() & windows::kOverlayUserMadness, windows::kOverlayUserMadness);

  keyboard::modal_layer_state().current.store(1);
  type('2');
  EXPECT_EQ(events_.events().back().payload["buffer"], "2");
  madness_exit(quillon::testing::test_app());
  EXPECT_FALSE(madness_active());
  EXPECT_EQ(keyboard::modal_layer_state().current.load(), 255);
  EXPECT_EQ(windows::command_overlay_users() & windows::kOverlayUserMadness, 0);
  auto last = events_.events().back();
  EXPECT_EQ(last.event, "madness-state");
  EXPECT_EQ(last.payload["active"], false);
  EXPECT_EQ(log_.count("madness", "EXITED"), 1);
}

// Other features hear of the exit and of the next entry through the mode
// registry.
TEST_F(Mode, EntryAndExitAreAnnouncedToTheModeReactions) {
  std::vector<std::string> heard;
  keyboard::ModeReaction r;
  r.name = "recorder";
  r.entered = [&](std::string_view mode) { heard.push_back("entered " + std::string(mode)); };
  r.left = [&](std::string_view mode) { heard.push_back("left " + std::string(mode)); };
  keyboard::mode_reactions_set({r});
  madness_exit(quillon::testing::test_app());
  madness_exit(quillon::testing::test_app());
  madness_enter(quillon::testing::test_app());
  keyboard::mode_reactions_set({});
  EXPECT_EQ(heard, (std::vector<std::string>{"left madness", "entered madness"}));
}

// The hand-off keys reach the other mode by its name in the mode registry:
// only when that mode is switched on and not up yet; to power-user
// navigation modal editing ends first, under highlight it stays.
TEST_F(Mode, HandOffKeysEnterTheOtherModeWhenItIsOnAndNotUp) {
  using quillon::testing::FakeMode;
  using Kind = keyboard::ModalMode::Kind;
  const settings::Settings before = settings::settings_current().value();
  auto set = [](bool power_user_on) {
    auto s = settings::settings_current().value();
    s.madnessKeyBindings = {{"handoff_power_user", "k"}, {"handoff_highlight", "m"}};
    s.powerUserNavEnabled = power_user_on;
    s.highlightModeEnabled = true;
    ASSERT_TRUE(settings::settings_commit(s).ok());
  };
  auto calls = std::make_shared<quillon::testing::ModeCalls>();
  bool power_user_up = false;
  auto power_user = std::make_shared<FakeMode>("power_user", Kind::Layer, calls);
  power_user->is_active = [&] { return power_user_up; };
  keyboard::modal_modes_set({power_user});

  set(false);
  type('k');  // switched off: nothing
  type('m');  // highlight is not part of this registry: nothing
  EXPECT_TRUE(calls->take().empty());
  EXPECT_TRUE(madness_active());

  set(true);
  power_user_up = true;
  type('k');  // already up: nothing
  EXPECT_TRUE(calls->take().empty());
  power_user_up = false;
  type('k');
  EXPECT_EQ(calls->take(), std::vector<std::string>{"power_user enter from madness"});
  EXPECT_FALSE(madness_active());

  madness_enter(quillon::testing::test_app());
  keyboard::modal_modes_set({std::make_shared<FakeMode>("highlight", Kind::Layer, calls), power_user});
  madness_rewind_slot_set(RewindPoint{"word", 1, 10, 20, 16, 0});
  type('m');
  EXPECT_EQ(calls->take(), std::vector<std::string>{"highlight enter from madness"});
  EXPECT_TRUE(madness_active());
  EXPECT_FALSE(madness_rewind_slot()) << "the hand-off to highlight forgets the rewind point";
  keyboard::modal_modes_set({});
  ASSERT_TRUE(settings::settings_commit(before).ok());
}

TEST_F(Mode, QueryMatchesAreLabelledWhenSeveralAndSelectedWhenOne) {
  madness_screen_scope_set(std::vector<ScopeWord>{
      {"Café", 10, 10, 40, 20}, {"cafeteria", 100, 10, 80, 20}, {"CAFE", 200, 10, 40, 20}, {"tea", 300, 10, 30, 20}});
  auto last_highlights = [&] {
    nlohmann::json last;
    for (const auto& e : events_.events())
      if (e.event == "madness-highlights") last = e.payload;
    return last;
  };
  for (char c : std::string("qcaf")) type(c);
  auto h = last_highlights();
  EXPECT_EQ(h["rects"].size(), 3u);
  EXPECT_EQ(h["labels"], nlohmann::json({"a", "s", "d"}));
  EXPECT_TRUE(h["selected"].is_null());
  type('e');
  type('t');
  h = last_highlights();
  ASSERT_EQ(h["rects"].size(), 1u);
  EXPECT_EQ(h["rects"][0]["x"], 100);
  EXPECT_EQ(h["labels"], nlohmann::json::array());
  EXPECT_EQ(h["selected"], 0);
  // The typed text reaches the log only as its length.
  EXPECT_EQ(log_.count("madness/highlights",
                       "emit_for_current: state=QInput query_len=5 scope_words=4 matches=1 labels=0 anchors=0"),
            1);
  EXPECT_EQ(log_.text().find("cafet"), std::string::npos);
  // Return runs the query: its match stays selected until the labels expire.
  madness_handle_key(MadnessKey{Key::Return, 0, std::nullopt}, quillon::testing::test_app(), false);
  EXPECT_EQ(madness_parser_state().kind, MadnessParserState::Kind::Idle);
  h = last_highlights();
  ASSERT_EQ(h["rects"].size(), 1u);
  EXPECT_EQ(h["selected"], 0);
  settle();
  EXPECT_TRUE(last_highlights()["rects"].empty());
}

TEST_F(Mode, ATapOfLeftControlShowsTheCaretOnlyWhenNothingElseIsGoingOn) {
  platform::macos::frontmost_app_observer_register();
  platform::host::AppLaunch l{"com.example.locator", "Field", "hello", true};
  platform::host::AppWindowSpec w;
  w.frame = {100, 200, 600, 400};
  l.windows = {w};
  ASSERT_TRUE(platform::host::apps_launch(l).ok());
  platform::macos::caret_probe_reset();
  auto bars = [&] {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_.events())
      if (e.event == "madness-caret-locator") out.push_back(e.payload);
    return out;
  };
  auto tap = [&](std::chrono::milliseconds held) {
    madness_locator_stamp(clock_.clock().now());
    clock_.clock().advance(held);
    madness_locator_job(clock_.clock().now());
  };

  tap(399ms);
  madness_threads().wait_idle();
  auto shown = bars();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["w"], 3);
  EXPECT_EQ(shown[0]["h"], 16);  // the caret's own height

  tap(401ms);  // held too long
  type('q');   // typing a query
  tap(10ms);
  madness_handle_key(MadnessKey{Key::Return, 0, std::nullopt}, quillon::testing::test_app(), false);
  type('d');  // an action runs
  wait_for_action();
  tap(0ms);  // the clock stands still: the action is still running
  settle();
  // A tap whose job runs late (a busy pool) is judged by its release.
  madness_locator_stamp(clock_.clock().now());
  clock_.clock().advance(100ms);
  const auto released = clock_.clock().now();
  clock_.clock().advance(600ms);
  madness_locator_job(released);
  madness_threads().wait_idle();
  EXPECT_EQ(bars().size(), 2u);
  // Another key between press and release empties the slot.
  madness_locator_stamp(clock_.clock().now());
  madness_locator_timer_clear();
  madness_locator_job(clock_.clock().now());
  madness_threads().wait_idle();
  EXPECT_EQ(bars().size(), 2u);
  platform::host::apps_reset();
}

TEST(ModalLayer, ClearReleasesOnlyTheCurrentLayerAndNotWhileReconciling) {
  quillon::testing::SessionLogCapture log;
  auto& s = keyboard::modal_layer_state();
  s.current = 2;
  const uint64_t g = s.generation.load();
  keyboard::modal_layer_clear(keyboard::ModalLayer::Madness);
  EXPECT_EQ(s.current.load(), 2);
  s.current = 1;
  s.reconciling = true;
  keyboard::modal_layer_clear(keyboard::ModalLayer::Madness);
  EXPECT_EQ(s.current.load(), 1);
  s.reconciling = false;
  s.latch_left = true;
  s.transient_a = true;
  keyboard::modal_layer_clear(keyboard::ModalLayer::Madness);
  EXPECT_EQ(s.current.load(), 255);
  EXPECT_FALSE(s.latch_left.load());
  EXPECT_FALSE(s.transient_a.load());
  EXPECT_EQ(s.generation.load(), g + 1);
  EXPECT_EQ(log.count("brutaloid", "layer madness ended itself — session consumed (held Alts inert until released)"), 1);
}

// A tap of Space accepts a query that matches exactly one word on screen; a
// label set shown after an action survives that action's expiry.
TEST_F(Mode, ASpaceTapAcceptsAQueryWithOneMatchAndNewerLabelsSurviveTheExpiry) {
  madness_screen_scope_set(std::vector<ScopeWord>{
      {"Café", 10, 10, 40, 20}, {"cafeteria", 100, 10, 80, 20}, {"CAFE", 200, 10, 40, 20}, {"tea", 300, 10, 30, 20}});
  auto last_highlights = [&] {
    nlohmann::json last;
    for (const auto& e : events_.events())
      if (e.event == "madness-highlights") last = e.payload;
    return last;
  };
  auto space_tap = [] {
    madness_handle_key(MadnessKey{Key::Space, 0, U' '}, quillon::testing::test_app(), false);
  };
  for (char c : std::string("qcaf")) type(c);
  space_tap();  // three matches: the Space is text
  EXPECT_EQ(madness_parser_state().buffer, "caf ");
  madness_handle_key(MadnessKey{Key::Backspace, 0, std::nullopt}, quillon::testing::test_app(), false);
  for (char c : std::string("et")) type(c);
  space_tap();  // one match: the query runs
  EXPECT_EQ(madness_parser_state().kind, MadnessParserState::Kind::Idle);
  auto h = last_highlights();
  ASSERT_EQ(h["rects"].size(), 1u);
  EXPECT_EQ(h["selected"], 0);
  settle();
  EXPECT_TRUE(last_highlights()["rects"].empty());

  // The probe after the action recognised the (empty) screen: words again.
  madness_screen_scope_set(std::vector<ScopeWord>{{"Café", 10, 10, 40, 20}, {"cafe", 100, 10, 80, 20},
                                                  {"CAFE", 200, 10, 40, 20}});
  for (char c : std::string("qcaf")) type(c);
  EXPECT_EQ(last_highlights()["labels"], nlohmann::json({"a", "s", "d"}));
  const uint32_t gen = madness_highlight_gen();
  auto expire = [&](uint32_t g) {
    std::thread t([g] { madness_labels_expire(g); });
    ASSERT_TRUE(clock_.clock().await_thread_waiting(t.get_id(), 5s));
    clock_.clock().advance(kLabelExpiry);
    t.join();
  };
  expire(gen - 1);  // an older set's expiry
  EXPECT_EQ(last_highlights()["labels"], nlohmann::json({"a", "s", "d"}));
  expire(gen);
  EXPECT_TRUE(last_highlights()["rects"].empty());
}

// Through the keyboard: Space going down and up with no other key between
// is a tap, which runs a query matching one word; another key while Space is
// down makes it no tap, and a tap on a query of several matches runs nothing.
TEST_F(Mode, ASpaceTapOnTheKeyboardAcceptsAQueryOfOneMatch) {
  const settings::Settings before = settings::settings_current().value();
  auto s = before;
  s.madnessModeEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  madness_screen_scope_set(std::vector<ScopeWord>{
      {"Café", 10, 10, 40, 20}, {"cafeteria", 100, 10, 80, 20}, {"CAFE", 200, 10, 40, 20}, {"tea", 300, 10, 30, 20}});
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  keyboard::HookState st;
  keyboard::HookFlags flags;
  platform::macos::HookEvent event{};
  auto press = [&](Key k, bool down) {
    keyboard::KeyCtx c{k, event, st, flags};
    return down ? modal_editing_keys_down(c) : modal_editing_keys_up(c);
  };
  auto drain = [&] {
    for (int i = 0; i < 10000 && !keyboard::hook_worker_pool_idle(); ++i) {
      if (clock_.clock().waiters() > 0) clock_.clock().advance(5ms);
      std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(keyboard::hook_worker_pool_idle());
    settle();
  };
  using SK = MadnessParserState::Kind;

  for (char c : std::string("qcaf")) type(c);
  EXPECT_EQ(press(Key::Space, true), keyboard::Verdict::Swallow);
  press(Key::Space, false);
  drain();
  EXPECT_EQ(madness_parser_state().kind, SK::QInput) << "three matches: nothing runs";
  EXPECT_EQ(madness_parser_state().buffer, "caf");

  for (char c : std::string("et")) type(c);
  press(Key::Space, true);
  press(Key::KeyZ, true);  // Space + an unused label letter picks nothing
  press(Key::KeyZ, false);
  press(Key::Space, false);
  drain();
  EXPECT_EQ(madness_parser_state().kind, SK::QInput) << "another key while Space was down: no tap";
  EXPECT_EQ(madness_parser_state().buffer, "cafet");

  press(Key::Space, true);
  press(Key::Space, false);
  drain();
  EXPECT_EQ(madness_parser_state().kind, SK::Idle) << "a tap on one match runs the query";
  ASSERT_TRUE(settings::settings_commit(before).ok());
}

// Picks by label: Space with a letter picks that labelled match; with
// madnessAutopick a single match is taken at once; a labelled query labels
// every word and letters pick by label; the first word of a between-query
// is drawn as the anchor while the second is typed.
TEST_F(Mode, WordsArePickedByTheirLabels) {
  const settings::Settings before = settings::settings_current().value();
  auto with = [&](bool labelled, bool autopick) {
    auto s = before;
    s.madnessLabeledQuery = labelled;
    s.madnessAutopick = autopick;
    ASSERT_TRUE(settings::settings_commit(s).ok());
  };
  auto last_highlights = [&] {
    nlohmann::json last;
    for (const auto& e : events_.events())
      if (e.event == "madness-highlights") last = e.payload;
    return last;
  };
  auto space_with = [](char c) {
    MadnessKey k{Key::Unknown, 0, static_cast<char32_t>(c)};
    k.space = true;
    madness_handle_key(k, quillon::testing::test_app(), false);
  };
  auto ret = [] { madness_handle_key(MadnessKey{Key::Return, 0, std::nullopt}, quillon::testing::test_app(), false); };
  const std::vector<ScopeWord> words{
      {"Café", 10, 10, 40, 20}, {"cafeteria", 100, 10, 80, 20}, {"CAFE", 200, 10, 40, 20}, {"x", 300, 10, 10, 20}};
  using SK = MadnessParserState::Kind;

  // Space + "s": the second of three matches; Space + an unused letter does nothing.
  with(false, false);
  madness_screen_scope_set(words);
  for (char c : std::string("qcaf")) type(c);
  space_with('k');
  EXPECT_EQ(madness_parser_state().kind, SK::QInput);
  EXPECT_EQ(madness_parser_state().buffer, "caf");
  space_with('s');
  EXPECT_EQ(madness_parser_state().kind, SK::Idle);
  EXPECT_EQ(last_highlights()["selected"], 1);
  EXPECT_EQ(last_highlights()["rects"].size(), 3u);
  settle();

  // Autopick: the key that leaves one match runs the query.
  with(false, true);
  madness_screen_scope_set(words);
  for (char c : std::string("qcafe")) type(c);
  EXPECT_EQ(madness_parser_state().kind, SK::QInput);
  type('t');
  EXPECT_EQ(madness_parser_state().kind, SK::Idle);
  ASSERT_EQ(last_highlights()["rects"].size(), 1u);
  EXPECT_EQ(last_highlights()["rects"][0]["x"], 100);
  settle();

  // A labelled query: words of two letters or digits or more get labels
  // from the alphabet without the insert key "i"; a letter that starts no
  // label is ignored; a label picks its word.
  with(true, false);
  madness_screen_scope_set(words);
  type('q');
  EXPECT_EQ(last_highlights()["labels"], nlohmann::json({"a", "s", "d"}));
  EXPECT_EQ(last_highlights()["rects"].size(), 3u);
  type('k');
  EXPECT_EQ(madness_parser_state().buffer, "");
  type('s');
  EXPECT_EQ(madness_parser_state().kind, SK::Idle);
  ASSERT_EQ(last_highlights()["rects"].size(), 1u);
  EXPECT_EQ(last_highlights()["rects"][0]["x"], 100);
  settle();

  // Twenty-six words take two-letter labels: "a" narrows them, "s" picks "as".
  std::vector<ScopeWord> many;
  for (int i = 0; i < 26; ++i) many.push_back({"word" + std::to_string(i), 10 * i, 50, 8, 20});
  madness_screen_scope_set(many);
  type('q');
  EXPECT_EQ(last_highlights()["labels"][0], "aa");
  type('a');
  EXPECT_EQ(madness_parser_state().buffer, "a");
  auto narrowed = last_highlights();
  EXPECT_EQ(narrowed["rects"].size(), 25u);
  EXPECT_EQ(narrowed["labels"][1], "s");
  type('s');
  EXPECT_EQ(madness_parser_state().kind, SK::Idle);
  ASSERT_EQ(last_highlights()["rects"].size(), 1u);
  EXPECT_EQ(last_highlights()["rects"][0]["x"], 10);
  settle();

  // Return in a labelled query takes the first word the prefix leaves.
  madness_screen_scope_set(words);
  type('q');
  ret();
  EXPECT_EQ(madness_parser_state().kind, SK::Idle);
  ASSERT_EQ(last_highlights()["rects"].size(), 1u);
  EXPECT_EQ(last_highlights()["rects"][0]["x"], 10);
  settle();

  // A between-query: the first word stays on screen as the anchor.
  with(false, false);
  madness_screen_scope_set(words);
  type('q', true);
  for (char c : std::string("cafet")) type(c);
  ret();
  EXPECT_EQ(madness_parser_state().kind, SK::QBetweenB);
  for (char c : std::string("caf")) type(c);
  auto h = last_highlights();
  ASSERT_EQ(h["rects"].size(), 4u);
  EXPECT_EQ(h["rects"][0]["x"], 100);
  EXPECT_EQ(h["anchorIndices"], nlohmann::json({0}));
  EXPECT_EQ(h["labels"], nlohmann::json({"", "a", "s", "d"}));
  madness_handle_key(MadnessKey{Key::Escape, 0, std::nullopt}, quillon::testing::test_app(), false);
  ASSERT_TRUE(settings::settings_commit(before).ok());
}

// A query's preview selects the match the caret picks: the n-th of the boxes
// whose middle lies at or below the caret's bottom edge.
TEST(LabelIndex, TheNthMatchBelowTheCaretOrTheNthOfAll) {
  const std::vector<ScopeWord> boxes{{"a", 0, 0, 10, 20}, {"b", 0, 40, 10, 20}, {"c", 0, 80, 10, 20}};
  using Caret = std::optional<std::pair<int32_t, int32_t>>;
  struct Case {
    std::vector<ScopeWord> boxes;
    uint32_t n;
    Caret caret;
    size_t want;
  } cases[] = {
      {boxes, 1, std::nullopt, 0},
      {boxes, 0, std::nullopt, 0},
      {boxes, 2, std::nullopt, 1},
      {boxes, 9, std::nullopt, 2},
      {boxes, 1, Caret{{5, 30}}, 1},   // the first box's middle (10) is above the caret
      {boxes, 2, Caret{{5, 30}}, 2},
      {boxes, 3, Caret{{5, 30}}, 2},   // fewer below than the count: the last of them
      {boxes, 1, Caret{{5, 50}}, 1},   // a middle exactly at the caret's bottom counts
      {boxes, 2, Caret{{5, 500}}, 1},  // nothing below: the n-th of all
      {{}, 3, Caret{{5, 30}}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(label_index_from_caret(c.boxes, c.n, c.caret), c.want)
        << "n=" << c.n << " caret=" << (c.caret ? c.caret->second : -1);
}

TEST_F(Mode, AQuerysPreviewSelectsTheMatchBelowTheCaret) {
  platform::macos::frontmost_app_observer_register();
  platform::host::AppLaunch l{"com.example.below", "Field", "hello", true};
  platform::host::AppWindowSpec w;
  w.frame = {100, 200, 600, 400};
  l.windows = {w};
  ASSERT_TRUE(platform::host::apps_launch(l).ok());
  auto last_highlights = [&] {
    nlohmann::json last;
    for (const auto& e : events_.events())
      if (e.event == "madness-highlights") last = e.payload;
    return last;
  };
  // Three matches, the first above the caret's line: the probe here also
  // fills the cache that a concurrent probe of the action shares.
  auto scope_around_caret = [&] {
    platform::macos::caret_probe_reset();
    auto caret = platform::macos::caret_rect_for_pid(platform::macos::front_pid());
    ASSERT_TRUE(caret);
    const int32_t cy = caret->y;
    madness_screen_scope_set(std::vector<ScopeWord>{
        {"Café", 10, cy - 40, 40, 20}, {"cafe", 100, cy + 10, 40, 20}, {"CAFE", 200, cy + 40, 40, 20}});
  };

  scope_around_caret();
  for (char c : std::string("qcaf")) type(c);
  madness_handle_key(MadnessKey{Key::Return, 0, std::nullopt}, quillon::testing::test_app(), false);
  auto h = last_highlights();
  ASSERT_EQ(h["rects"].size(), 3u);
  EXPECT_EQ(h["selected"], 1) << "the first match below the caret";
  settle();

  // Space with the second label: the second match below the caret.
  scope_around_caret();
  for (char c : std::string("qcaf")) type(c);
  MadnessKey k{Key::Unknown, 0, U's'};
  k.space = true;
  madness_handle_key(k, quillon::testing::test_app(), false);
  h = last_highlights();
  ASSERT_EQ(h["rects"].size(), 3u);
  EXPECT_EQ(h["selected"], 2);
  settle();
  platform::host::apps_reset();
}
