// The chords engine through the keyboard hook, on the manual clock: chords
// that fire and take their characters back, held keys typed back in order
// when no chord forms, the wider-chord wait, overflow, the frenzy guard, the
// window clamp, the release backstop, resets, window rules, keys offered
// behind held ones, a thread that cannot start, and a gesture chord's keys
// held by the program's capture while another thread types.
#include <gtest/gtest.h>

#include <algorithm>
#include <semaphore>
#include <thread>

#include "core/utf8.h"
#include "harness.h"
#include "chords/chords_engine.h"
#include "chords/chords_parts.h"
#include "chords/mode_reaction.h"
#include "keyboard/input_modes.h"
#include "keyboard/text_classes.h"
#include "mouse_gestures/capture.h"
#include "mouse_gestures/router_steps.h"
#include "pipeline_fixture.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "settings/list_stores/chords_store.h"

namespace keyboard_testing {
namespace {

using namespace quillon::chords;
namespace host = platform::host;
using std::chrono::milliseconds;
using settings::ChordAction;

class ChordsTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    prev_level_ = app::log_min_level();
    app::log_set_min_level(app::LogLevel::Debug);
    chords_engine_reset_for_testing();
    settings::chords_store_reset_for_testing();
    connect(std::nullopt);
    change_settings([](settings::Settings& s) { s.chordsEnabled = true; });
    harness::host_barrier();
    host::event_post_record(true);
    (void)host::event_post_take_recorded();
    // A long rest before the first key.
    clock_->advance(milliseconds(1000));
  }
  void TearDown() override {
    settle();
    host::event_post_record(false);
    chords_engine_reset_for_testing();
    settings::chords_store_reset_for_testing();
    keyboard_connect({});
    app::log_set_min_level(prev_level_);
    PipelineTest::TearDown();
  }

  // The parts as start-up wires them, with a recording action start and the
  // frontmost application the test says.
  void connect(std::optional<FrontWindow> front) {
    KeyboardParts parts;
    parts.expansion = expansion::expansion_on_typed;
    parts.expansion_switch_toggle = [] { (void)expansion::expansion_toggle_from_hook(); };
    parts.session_verified = [] { return true; };
    parts.frontmost_window = [front] { return front; };
    parts.focused_window_title = [] { return std::optional<std::string>("Inbox"); };
    keyboard_connect(std::move(parts));
    ChordsParts chords;
    chords.action_spawn = [this](ChordAction a) -> core::Status {
      std::lock_guard g(mu_);
      fired_.push_back(a.kind == ChordAction::Kind::Text ? a.content : std::string(settings::chord_action_tag(a.kind)));
      return {};
    };
    chords.gesture_chord_start = [this](std::vector<Key> pressed) {
      std::lock_guard g(mu_);
      std::string keys;
      for (const auto& k : pressed) keys += (keys.empty() ? "" : "+") + std::string(platform::macos::key_member_name(k));
      gesture_starts_.push_back(keys);
    };
    chords_connect(std::move(chords));
  }
  std::vector<std::string> gesture_starts() {
    std::lock_guard g(mu_);
    return gesture_starts_;
  }

  static ChordAction text(std::string content) {
    ChordAction a;
    a.kind = ChordAction::Kind::Text;
    a.content = std::move(content);
    return a;
  }
  void add_chord(std::string id, std::vector<std::string> keys, ChordAction action) {
    settings::Chord c;
    c.id = std::move(id);
    c.keys = std::move(keys);
    c.action = std::move(action);
    ASSERT_TRUE(settings::chords_upsert(std::move(c)).ok());
  }

  // Presses and releases the key of one character; true when swallowed.
  bool key(char32_t c, bool shift = false) {
    std::string ch = core::u32_to_utf8(std::u32string_view(&c, 1));
    Key k = key_for(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
    if (shift) press(Key::ShiftLeft);
    bool swallowed = press(k, ch);
    release(k);
    if (shift) release(Key::ShiftLeft);
    return swallowed;
  }
  // Each character a key, `gap` apart; answers the swallowed ones.
  std::string keys(std::string_view chars, milliseconds gap) {
    std::string swallowed;
    for (char32_t c : core::utf8_to_u32(chars)) {
      if (key(c)) swallowed += core::u32_to_utf8(std::u32string_view(&c, 1));
      advance(gap);
    }
    return swallowed;
  }

  // Moves the clock while the engine's threads sleep on it.
  void advance(milliseconds d) {
    for (auto left = d; left.count() > 0;) {
      wait_asleep();
      auto step = std::min(left, milliseconds(1));
      clock_->advance(step);
      left -= step;
    }
    wait_asleep();
  }
  // Waits (real time) until every engine thread sleeps on the clock or ended.
  void wait_asleep() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
      auto busy = chord_threads().busy();
      auto load = hook_worker_pool_load();
      if (load.queued != 0 && load.running != kHookWorkerThreads) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      busy.insert(busy.end(), load.busy.begin(), load.busy.end());
      bool asleep = std::all_of(busy.begin(), busy.end(),
                                [&](auto id) { return id != std::thread::id() && clock_->sleeping(id); });
      if (asleep) return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    FAIL() << "engine threads never went to sleep";
  }
  // Runs the engine's threads to their end.
  void settle() {
    for (int i = 0; i < 5000 && !(chord_threads().idle() && hook_worker_pool_idle()); ++i) advance(milliseconds(5));
    ASSERT_TRUE(chord_threads().idle());
    ASSERT_EQ(chord_phase(), ChordPhase::Idle);
  }

  // What was typed into the application: characters as text, keys as <code>.
  std::string typed_back() {
    harness::host_barrier();
    std::string out;
    for (const auto& p : host::event_post_take_recorded()) {
      if (p.event->type() != host::kEventKeyDown) continue;
      if (!p.event->unicode_string().empty())
        out += core::u16_to_utf8(p.event->unicode_string());
      else
        out += "<" + std::to_string(p.event->integer_field(host::kFieldKeyboardKeycode)) + ">";
    }
    return out;
  }
  std::vector<std::string> fired() {
    std::lock_guard g(mu_);
    return fired_;
  }
  bool logged(const std::string& s) { return log_.text().find(s) != std::string::npos; }

  std::vector<std::string> fired_, gesture_starts_;
  app::LogLevel prev_level_{};
};

TEST_F(ChordsTest, KeysTogetherFireTheChordAndLeaveNothingBehind) {
  add_chord("c1", {"j", "k"}, text("hi there"));
  key_buffer_push("a");
  advance(milliseconds(300));

  EXPECT_TRUE(key(U'j'));
  EXPECT_EQ(chord_phase(), ChordPhase::Pending);
  EXPECT_EQ(key_buffer_read(), "aj");  // held, but seen by the expansion check
  advance(milliseconds(20));
  EXPECT_TRUE(key(U'K'));  // Caps Lock's capital is lowered and completes it
  EXPECT_EQ(fired(), std::vector<std::string>{"hi there"});
  EXPECT_EQ(key_buffer_read(), "a");
  settle();
  EXPECT_EQ(typed_back(), "");

  // Chord keys stored in capitals match too; a chord of accented letters
  // takes back their whole UTF-8 length.
  add_chord("c2", {"Q", "é"}, text("accent"));
  advance(milliseconds(300));
  key_buffer_clear();
  EXPECT_TRUE(key(U'é'));
  advance(milliseconds(10));
  EXPECT_TRUE(key(U'q'));
  EXPECT_EQ(fired().back(), "accent");
  EXPECT_EQ(key_buffer_read(), "");
}

TEST_F(ChordsTest, KeysThatFormNoChordAreTypedBackInOrder) {
  add_chord("c1", {"j", "k"}, text("hi there"));

  // 70 ms apart: the window ends first, "j" is typed back and "k" joins the
  // same release.
  EXPECT_TRUE(key(U'j'));
  wait_asleep();
  clock_->advance(milliseconds(70));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (chord_phase() != ChordPhase::Releasing && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_EQ(chord_phase(), ChordPhase::Releasing);
  EXPECT_TRUE(key(U'k'));
  settle();
  EXPECT_EQ(typed_back(), "jk");
  EXPECT_TRUE(fired().empty());
  EXPECT_TRUE(logged("[chords] release done: injected=2 appended=1 reason=timer took_ms=")) << log_.text();
  EXPECT_EQ(key_buffer_read(), "jk");

  // A key that belongs to no chord breaks a pending one.
  key_buffer_clear();
  advance(milliseconds(300));
  EXPECT_TRUE(key(U'j'));
  advance(milliseconds(10));
  EXPECT_TRUE(key(U'x'));
  settle();
  EXPECT_EQ(typed_back(), "jx");
  EXPECT_TRUE(logged("reason=break")) << log_.text();

  // Ordinary typing right after a key never starts a chord.
  advance(milliseconds(300));
  EXPECT_FALSE(key(U'a'));
  advance(milliseconds(100));
  EXPECT_FALSE(key(U'j'));
  EXPECT_EQ(chord_phase(), ChordPhase::Idle);
}

TEST_F(ChordsTest, ASubsetChordWaitsForTheWindowAWiderOneFiresAtOnce) {
  add_chord("short", {"j", "k"}, text("short"));
  add_chord("long", {"j", "k", "l"}, text("long"));

  EXPECT_EQ(keys("jk", milliseconds(10)), "jk");
  EXPECT_TRUE(fired().empty());
  advance(milliseconds(60));
  EXPECT_EQ(fired(), std::vector<std::string>{"short"});

  advance(milliseconds(300));
  EXPECT_EQ(keys("jkl", milliseconds(10)), "jkl");
  EXPECT_EQ(fired(), (std::vector<std::string>{"short", "long"}));
  settle();
  EXPECT_EQ(typed_back(), "");
  EXPECT_EQ(key_buffer_read(), "");
}

TEST_F(ChordsTest, AFifthHeldKeyReleasesAllOfThem) {
  add_chord("five", {"a", "b", "c", "d", "e"}, text("never"));
  EXPECT_EQ(keys("abcde", milliseconds(5)), "abcde");
  settle();
  EXPECT_EQ(typed_back(), "abcde");
  EXPECT_TRUE(fired().empty());
  EXPECT_TRUE(logged("reason=overflow")) << log_.text();
}

TEST_F(ChordsTest, AFrenzyOfKeysStartsNoChordUntilAPause) {
  add_chord("c1", {"j", "k"}, text("hi"));
  // Keys 200 ms apart satisfy the rest rule but make a run.
  EXPECT_EQ(keys("xxxx", milliseconds(200)), "");
  EXPECT_FALSE(key(U'j'));
  EXPECT_TRUE(logged("[chords] frenzy guard: chord start suppressed run=5")) << log_.text();
  EXPECT_EQ(chord_phase(), ChordPhase::Idle);

  advance(milliseconds(700));
  EXPECT_EQ(keys("jk", milliseconds(10)), "jk");
  EXPECT_EQ(fired(), std::vector<std::string>{"hi"});

  // With the guard off the fifth key may start one.
  change_settings([](settings::Settings& s) { s.chordsFrenzyGuard = false; });
  advance(milliseconds(700));
  EXPECT_EQ(keys("xxxx", milliseconds(200)), "");
  EXPECT_TRUE(key(U'j'));
  settle();
}

// Keys are judged by when they were pressed, also when the router gets to
// them late (a busy machine): each key is stamped when pressed and routed
// only after the clock has run on.
TEST_F(ChordsTest, KeysCountFromWhenTheyWerePressedNotWhenTheyWereRouted) {
  add_chord("c1", {"j", "k"}, text("hi there"));
  std::vector<HookEvent> stamped;
  auto stamp = [&](char32_t c) {
    std::string ch = core::u32_to_utf8(std::u32string_view(&c, 1));
    for (auto kind : {platform::macos::HookEventKind(platform::macos::KeyPress{key_for(c)}),
                      platform::macos::HookEventKind(platform::macos::KeyRelease{key_for(c)})}) {
      HookEvent e = event(kind, std::holds_alternative<platform::macos::KeyPress>(kind) ? std::optional(ch) : std::nullopt);
      e.happened = clock_->now();
      stamped.push_back(std::move(e));
    }
  };
  auto route_stamped = [&] {
    std::string swallowed;
    for (const auto& e : stamped)
      if (hook_sidecar_dispatch(e) && e.name) swallowed += *e.name;
    stamped.clear();
    return swallowed;
  };

  // Pressed 300 ms apart, routed together: no chord, both typed back.
  stamp(U'j');
  clock_->advance(milliseconds(300));
  stamp(U'k');
  EXPECT_EQ(route_stamped(), "jk");
  settle();
  EXPECT_TRUE(fired().empty());
  EXPECT_EQ(typed_back(), "jk");
  EXPECT_TRUE(logged("reason=timer")) << log_.text();

  // A key, a rest of half a second, then the chord's keys 10 ms apart, all
  // routed after the rest: the rest before the chord counts, and it fires.
  advance(milliseconds(1000));
  key_buffer_clear();
  stamp(U'x');
  clock_->advance(milliseconds(500));
  stamp(U'j');
  clock_->advance(milliseconds(10));
  stamp(U'k');
  EXPECT_EQ(route_stamped(), "jk");
  EXPECT_EQ(fired(), std::vector<std::string>{"hi there"});
  settle();
  EXPECT_EQ(typed_back(), "");
  EXPECT_EQ(key_buffer_read(), "x");

  // A chord that waits for a wider one, then a key pressed after the
  // window, routed before the window's timer: the chord fires, the key is
  // typed as itself and breaks nothing.
  add_chord("c2", {"j", "k", "l"}, text("long"));
  advance(milliseconds(1000));
  key_buffer_clear();
  stamp(U'j');
  clock_->advance(milliseconds(10));
  stamp(U'k');
  clock_->advance(milliseconds(300));
  stamp(U'x');
  EXPECT_EQ(route_stamped(), "jk");
  settle();
  EXPECT_EQ(fired(), (std::vector<std::string>{"hi there", "hi there"}));
  EXPECT_EQ(typed_back(), "");
  EXPECT_EQ(key_buffer_read(), "x");
}

TEST_F(ChordsTest, TheWindowIsClampedTo30To200Ms) {
  add_chord("c1", {"j", "k"}, text("hi"));
  struct Case {
    uint32_t window_ms;
    milliseconds gap;
    bool fires;
  } cases[] = {
      {10, milliseconds(25), true},     // taken as 30
      {10, milliseconds(35), false},
      {1000, milliseconds(195), true},  // taken as 200
      {1000, milliseconds(205), false},
      {60, milliseconds(55), true},
  };
  for (const auto& c : cases) {
    change_settings([&](settings::Settings& s) {
      s.chordsWindowMs = c.window_ms;
      s.chordsPriorIdleMs = 0;
    });
    size_t before = fired().size();
    EXPECT_TRUE(key(U'j'));
    advance(c.gap);
    key(U'k');
    settle();
    EXPECT_EQ(fired().size() - before, c.fires ? 1u : 0u) << c.window_ms << " ms, gap " << c.gap.count();
    EXPECT_EQ(typed_back(), c.fires ? "" : "jk") << c.window_ms;
    advance(milliseconds(1000));
  }
}

TEST_F(ChordsTest, ALongReleaseGivesTheKeyboardBackAndLosesNothing) {
  add_chord("c1", {"j", "k"}, text("hi"));
  change_settings([](settings::Settings& s) { s.chordsFrenzyGuard = false; });
  EXPECT_TRUE(key(U'j'));
  advance(milliseconds(60));
  ASSERT_EQ(chord_phase(), ChordPhase::Releasing);
  // The user keeps typing into the release, a key every 20 ms.
  std::string sent = "j";
  for (int i = 0; i < 60 && chord_phase() == ChordPhase::Releasing; ++i) {
    char32_t c = U'a' + (i % 3);
    key(c);
    sent += static_cast<char>(c);
    advance(milliseconds(20));
  }
  settle();
  EXPECT_TRUE(logged("[chords] release backstop tripped after ")) << log_.text();
  EXPECT_TRUE(logged("item(s) force-delivered, ownership dropped"));
  EXPECT_EQ(typed_back(), sent);
  // Later keys reach the application directly.
  advance(milliseconds(300));
  EXPECT_FALSE(key(U'x'));
}

TEST_F(ChordsTest, ResetDropsAPendingChordButNotARelease) {
  add_chord("c1", {"j", "k"}, text("hi"));
  // Escape while pending: the held "j" is dropped untyped.
  EXPECT_TRUE(key(U'j'));
  press(Key::Escape);
  release(Key::Escape);
  EXPECT_EQ(chord_phase(), ChordPhase::Idle);
  settle();
  EXPECT_EQ(typed_back(), "");
  EXPECT_TRUE(fired().empty());

  // A reset while releasing changes nothing: the release finishes.
  advance(milliseconds(300));
  EXPECT_TRUE(key(U'j'));
  advance(milliseconds(10));
  EXPECT_TRUE(key(U'x'));
  ASSERT_EQ(chord_phase(), ChordPhase::Releasing);
  chord_state_reset();
  EXPECT_EQ(chord_phase(), ChordPhase::Releasing);
  settle();
  EXPECT_EQ(typed_back(), "jx");
}

TEST_F(ChordsTest, AModeTakingOrGivingBackTheKeyboardDropsAPendingChord) {
  add_chord("c1", {"j", "k"}, text("hi"));
  const keyboard::ModeReaction reaction = chords_mode_reaction();
  for (const auto& announce : {reaction.entered, reaction.left}) {
    ASSERT_TRUE(announce);
    advance(milliseconds(300));
    EXPECT_TRUE(key(U'j'));
    ASSERT_EQ(chord_phase(), ChordPhase::Pending);
    announce("madness");
    EXPECT_EQ(chord_phase(), ChordPhase::Idle);
    settle();
    EXPECT_EQ(typed_back(), "");
    EXPECT_TRUE(fired().empty());
  }
}

TEST_F(ChordsTest, KeysThatCannotJoinAChordKeepTheirPlaceBehindHeldOnes) {
  add_chord("c1", {"j", "k"}, text("hi"));
  add_snippet("s1", "j", "JAY");
  enum class Then { Space, ShiftedJ, Backspace };
  struct Case {
    Then then;
    std::string typed;
  } cases[] = {
      {Then::Space, "j "},
      {Then::ShiftedJ, "jJ"},  // a shifted character breaks it
      {Then::Backspace, "j<51>"},
  };
  for (const auto& c : cases) {
    advance(milliseconds(700));  // no run of keys carries over
    key_buffer_clear();
    EXPECT_TRUE(key(U'j'));
    bool swallowed = false;
    switch (c.then) {
      case Then::Space: swallowed = key(U' '); break;
      case Then::ShiftedJ: swallowed = key(U'J', true); break;
      case Then::Backspace:
        swallowed = press(Key::Backspace);
        release(Key::Backspace);
        break;
    }
    EXPECT_TRUE(swallowed) << c.typed;
    settle();
    drain();
    EXPECT_EQ(typed_back(), c.typed);
  }
  EXPECT_TRUE(logged("appended=1 reason=external-key")) << log_.text();
  // The space was a word boundary: the expansion check ran after the release.
  ASSERT_FALSE(deliveries().empty());
  EXPECT_EQ(deliveries()[0].text, "JAY");
}

TEST_F(ChordsTest, AWindowRuleTurnsChordsOffForOneApplication) {
  add_chord("c1", {"j", "k"}, text("hi"));
  change_settings([](settings::Settings& s) {
    s.windowRulesEnabled = true;
    settings::WindowRule r;
    r.id = "r1";
    r.matcher.exeName = "Terminal";
    r.matcher.matchType = "exe_only";
    r.chordsEnabled = false;
    s.windowRules.push_back(r);
  });
  connect(FrontWindow{"com.apple.Terminal", "Terminal", 42});
  EXPECT_EQ(keys("jk", milliseconds(10)), "");
  advance(milliseconds(300));
  EXPECT_EQ(keys("jk", milliseconds(10)), "");
  EXPECT_EQ(log_.count("chords", "engine bypassed by window rule exe=Terminal class=com.apple.Terminal"), 1);

  connect(FrontWindow{"com.example.editor", "Editor", 43});
  advance(milliseconds(700));  // past the run of keys the rule let through
  EXPECT_EQ(keys("jk", milliseconds(10)), "jk");
  EXPECT_EQ(fired(), std::vector<std::string>{"hi"});
  connect(FrontWindow{"com.apple.Terminal", "Terminal", 42});
  advance(milliseconds(300));
  EXPECT_EQ(keys("j", milliseconds(10)), "");
  EXPECT_EQ(log_.count("chords", "engine bypassed by window rule exe=Terminal class=com.apple.Terminal"), 2);
}

TEST_F(ChordsTest, EngineStandsAsideWhenOffOrEmpty) {
  // No chords stored.
  EXPECT_FALSE(key(U'j'));
  add_chord("c1", {"j", "k"}, text("hi"));
  change_settings([](settings::Settings& s) { s.chordsEnabled = false; });
  advance(milliseconds(300));
  EXPECT_FALSE(key(U'j'));
  // A chord never fires for actions that are not candidates.
  ChordAction gestures;
  gestures.kind = ChordAction::Kind::ActivateMouseGestures;
  add_chord("g", {"d", "f"}, gestures);
  advance(milliseconds(300));
  EXPECT_EQ(keys("df", milliseconds(10)), "");
}

// The person's keys are the only ones routed (the system's own input is
// marked and passes the taps), so another thread typing meanwhile changes
// nothing: a chord still forms, keys that form none are typed back in order
// with a Backspace in its place, and a key counts for the prior-idle rule.
TEST_F(ChordsTest, ThePersonsKeysReachTheEngineWhileAnotherThreadTypes) {
  add_chord("c1", {"j", "k"}, text("hi"));
  std::binary_semaphore raised{0}, done{0};
  std::thread typist([&] {
    platform::macos::SyntheticInputScope typing;
    raised.release();
    done.acquire();
  });
  raised.acquire();
  ASSERT_TRUE(platform::macos::synthetic_input_state().active.load());

  advance(milliseconds(300));
  EXPECT_EQ(keys("jk", milliseconds(10)), "jk");
  EXPECT_EQ(fired(), std::vector<std::string>{"hi"});

  advance(milliseconds(300));
  EXPECT_TRUE(key(U'j'));
  EXPECT_TRUE(press(Key::Backspace)) << "Backspace waits behind the held j";
  release(Key::Backspace);
  settle();
  EXPECT_EQ(typed_back(), "j<51>");

  // A key typed just now: the next j starts no chord.
  advance(milliseconds(300));
  EXPECT_FALSE(key(U'x'));
  advance(milliseconds(20));
  EXPECT_FALSE(key(U'j'));
  EXPECT_EQ(chord_phase(), ChordPhase::Idle);

  done.release();
  typist.join();
  EXPECT_EQ(fired().size(), 1u);
}

TEST_F(ChordsTest, AGestureChordHeldDownStartsACaptureATapDoesNot) {
  ChordAction gestures;
  gestures.kind = ChordAction::Kind::ActivateMouseGestures;
  add_chord("g", {"d", "f"}, gestures);
  change_settings([](settings::Settings& s) {
    s.mouseGesturesEnabled = true;
    s.mouseGesturesChordDisabled = false;
  });
  advance(milliseconds(300));
  // Both keys down together: the capture starts with both as its trigger.
  EXPECT_TRUE(press(Key::KeyD, "d"));
  advance(milliseconds(10));
  EXPECT_TRUE(press(Key::KeyF, "f"));
  EXPECT_EQ(gesture_starts(), std::vector<std::string>{"KeyD+KeyF"});
  EXPECT_TRUE(fired().empty());  // no action runs through the executor
  release(Key::KeyF);
  release(Key::KeyD);
  settle();
  EXPECT_EQ(typed_back(), "");

  // Rolled as a tap (d released before f came): nothing starts.
  advance(milliseconds(300));
  EXPECT_EQ(keys("df", milliseconds(10)), "df");
  EXPECT_EQ(gesture_starts().size(), 1u);
  EXPECT_TRUE(logged("gesture chord: a key was released before the fire — tap, no capture")) << log_.text();

  // Switched off for chords, the keys are ordinary typing.
  change_settings([](settings::Settings& s) { s.mouseGesturesChordDisabled = true; });
  advance(milliseconds(300));
  EXPECT_EQ(keys("df", milliseconds(10)), "");
}

// The gesture chord with the program's capture: D's repeats stay swallowed
// while another thread types (the gesture's own text action, once F has
// ended the capture, raises the injecting state while D still repeats), both
// while the capture runs and after F's release ended it.
TEST_F(ChordsTest, AGestureChordsKeysRepeatUnseenWhileAnotherThreadTypes) {
  ChordAction gestures;
  gestures.kind = ChordAction::Kind::ActivateMouseGestures;
  add_chord("g", {"d", "f"}, gestures);
  change_settings([](settings::Settings& s) {
    s.mouseGesturesEnabled = true;
    s.mouseGesturesChordDisabled = false;
    s.mouseGesturesShowTrail = false;
  });
  ChordsParts parts = chords_parts();
  parts.gesture_chord_start = mouse_gestures::gesture_chord_start;
  chords_connect(std::move(parts));
  // The program's capture outlives the test: a repeat of it would find the
  // starts of the earlier runs at the same clock times, and its breaker
  // refuse the sixth within a second. A fresh one has none.
  auto& capture = mouse_gestures::gesture_capture_renew();
  // The capture's clock counts from its creation (the first key routed in
  // this program): well past it.
  clock_->advance(std::chrono::seconds(60));

  for (const bool f_released_first : {false, true}) {
    SCOPED_TRACE(f_released_first ? "after F ended the capture" : "while the capture runs");
    advance(milliseconds(300));
    EXPECT_TRUE(press(Key::KeyD, "d"));
    advance(milliseconds(10));
    EXPECT_TRUE(press(Key::KeyF, "f"));
    ASSERT_TRUE(capture.active()) << log_.text();
    ASSERT_EQ(capture.state(), static_cast<uint8_t>(mouse_gestures::GestureTriggerKind::Chord) + 1);
    if (f_released_first) {
      release(Key::KeyF);
      settle();  // the finish runs on the hook-worker pool
      ASSERT_FALSE(capture.active());
    }

    // Another thread is typing for as long as D repeats.
    std::binary_semaphore raised{0}, done{0};
    std::thread typist([&] {
      platform::macos::SyntheticInputScope typing;
      raised.release();
      done.acquire();
    });
    raised.acquire();
    EXPECT_TRUE(platform::macos::synthetic_input_state().active.load());
    const bool first = press(Key::KeyD, "d");
    const bool second = press(Key::KeyD, "d");
    done.release();
    typist.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(capture.active(), !f_released_first);  // a repeat never aborts the capture

    if (!f_released_first) release(Key::KeyF);
    release(Key::KeyD);
    settle();
    EXPECT_FALSE(capture.active());
    EXPECT_EQ(typed_back(), "");
  }
}

TEST_F(ChordsTest, CommandChordsFireForTheCommandsTheEditorOffersThatRunHere) {
  // "ocr_to_clipboard" is the editor's "OCR Region → Clipboard"; "radial_menu"
  // has nothing to run from a chord on this platform.
  const struct {
    const char* command;
    bool fires;
  } cases[] = {{"ocr_to_clipboard", true}, {"toggle_newline", true}, {"radial_menu", false}};
  const char* keysets[][2] = {{"j", "k"}, {"d", "f"}, {"u", "i"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    ChordAction a;
    a.kind = ChordAction::Kind::Command;
    a.command = cases[i].command;
    add_chord("c" + std::to_string(i), {keysets[i][0], keysets[i][1]}, a);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    advance(milliseconds(300));
    const size_t before = fired().size();
    std::string pair = std::string(keysets[i][0]) + keysets[i][1];
    EXPECT_EQ(keys(pair, milliseconds(10)), cases[i].fires ? pair : "") << cases[i].command;
    EXPECT_EQ(fired().size(), before + (cases[i].fires ? 1 : 0)) << cases[i].command;
  }
}

TEST_F(ChordsTest, AModeChordFiresWhileItsModeIsOnAndItsChordIsNotSwitchedOff) {
  using Kind = ChordAction::Kind;
  const struct {
    Kind kind;
    const char* keys[2];
    bool settings::Settings::*enabled;
    bool settings::Settings::*chord_off;
  } cases[] = {
      {Kind::ActivateMadness, {"j", "k"}, &settings::Settings::madnessModeEnabled,
       &settings::Settings::madnessModeChordDisabled},
      {Kind::ActivatePowerUserNav, {"j", "l"}, &settings::Settings::powerUserNavEnabled,
       &settings::Settings::powerUserNavChordDisabled},
      {Kind::ActivateHighlightMode, {"g", "h"}, &settings::Settings::highlightModeEnabled,
       &settings::Settings::highlightModeChordDisabled},
  };
  for (const auto& c : cases) {
    ChordAction a;
    a.kind = c.kind;
    add_chord(std::string("mode-") + c.keys[0] + c.keys[1], {c.keys[0], c.keys[1]}, a);
  }
  const struct {
    bool on, chord_off, fires;
  } states[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    for (const auto& st : states) {
      change_settings([&](settings::Settings& s) {
        s.*c.enabled = st.on;
        s.*c.chord_off = st.chord_off;
      });
      advance(milliseconds(300));
      const size_t before = fired().size();
      const std::string pair = std::string(c.keys[0]) + c.keys[1];
      const std::string what = std::string(settings::chord_action_tag(c.kind)) + " on=" + std::to_string(st.on) +
                               " chord off=" + std::to_string(st.chord_off);
      EXPECT_EQ(keys(pair, milliseconds(10)), st.fires ? pair : "") << what;
      ASSERT_EQ(fired().size(), before + (st.fires ? 1 : 0)) << what;
      if (st.fires) {
        EXPECT_EQ(fired().back(), settings::chord_action_tag(c.kind)) << what;
      }
    }
    change_settings([&](settings::Settings& s) { s.*c.enabled = false; });
  }
}

TEST_F(ChordsTest, AThreadThatCannotStartLeavesTheEngineIdleAndTypesTheKeyBack) {
  add_chord("c1", {"j", "k"}, text("hi"));
  chord_threads_fail_for_testing(true);
  EXPECT_TRUE(key(U'j'));
  EXPECT_EQ(chord_phase(), ChordPhase::Idle);
  drain();
  EXPECT_EQ(typed_back(), "j");
  EXPECT_TRUE(logged("chord thread failed to start")) << log_.text();

  // The same for a release begun by a breaking key.
  chord_threads_fail_for_testing(false);
  advance(milliseconds(300));
  EXPECT_TRUE(key(U'j'));
  chord_threads_fail_for_testing(true);
  advance(milliseconds(10));
  EXPECT_TRUE(key(U'x'));
  EXPECT_EQ(chord_phase(), ChordPhase::Idle);
  drain();
  chord_threads_fail_for_testing(false);
  settle();
  EXPECT_EQ(typed_back(), "jx");
}

}  // namespace
}  // namespace keyboard_testing
