// A replay: a tape of timed key events goes through the host's keyboard, the
// real event taps, the dispatch worker and the pipeline, on the manual clock;
// the expansion is delivered by a pipeline that posts synthetic Backspaces
// and typing, and the focused field must end up holding the expected text.
#include <gtest/gtest.h>

#include <atomic>

#include "harness.h"
#include "halfqwerty/accent_hold.h"
#include "keyboard/command_layers.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "expansion/expansion_jobs.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "keyboard/text_delivery.h"
#include "pipeline_fixture.h"
#include "platform/host/apps.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/host/key_input.h"
#include "platform/host/input_routes.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/input_hold.h"
#include "keyboard/input_modes.h"

namespace keyboard_testing {
namespace {

struct TapeEntry {
  int at_ms;        // when the entry is played, from the start of the tape
  std::string body;  // a /keys request
};

class Replay : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    harness::ensure_pipeline();
    harness::clear_routed();
    harness::set_router(quillon::keyboard::hook_sidecar_dispatch);
    // The tap waits for each key's decision on this clock: while the host
    // has a key on its way the clock stays, or a slow routing pass would
    // meet the tap's dispatch time-out and its key pass undecided.
    before_advance_ = [] { harness::host_barrier(); };
    platform::host::apps_reset();
    platform::host::keyboard_layout_select(platform::host::kLayoutUS);
    auto r = platform::host::handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.editor","name":"Editor"})"});
    ASSERT_EQ(r.status, 200);
    // The delivery: the trigger's characters go with Backspace, the text is typed.
    deliver_ = [](std::string_view text, uint64_t n) -> core::Status {
      platform::macos::SyntheticInputScope output;
      if (auto s = platform::macos::mac_key_tap_delete_n(static_cast<uint32_t>(n)); !s.ok()) return s;
      return platform::macos::type_text_unicode(text);
    };
  }
  void TearDown() override {
    settle();
    harness::clear_routed();
    platform::host::apps_reset();
    platform::host::keyboard_layout_select(platform::host::kLayoutUS);
    PipelineTest::TearDown();
  }
  void play(const std::vector<TapeEntry>& tape) {
    int now = 0;
    for (const auto& e : tape) {
      clock_->advance(std::chrono::milliseconds(e.at_ms - now));
      now = e.at_ms;
      auto r = platform::host::handle_post_keys({"POST", "/keys", "", e.body});
      ASSERT_EQ(r.status, 200) << e.body;
      harness::worker_barrier();
      // Text the hook composed itself (a dead key's accent) is typed by its
      // own thread.
      text_delivery_wait_idle();
      harness::host_barrier();
    }
    settle();
  }
  // Runs jobs, deliveries and replays until none is left (a replayed
  // trigger starts another expansion).
  void settle() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      drain();
      harness::worker_barrier();
      harness::host_barrier();
      auto load = platform::macos::input_hold_load();
      if (idle() && load.held == 0 && load.open == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "input never settled";
  }
  // Waits until the host has handled every event posted so far (each may
  // start jobs) and every job and delivery thread at work sleeps on the clock.
  void quiet() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < give_up) {
      uint64_t posted = platform::host::event_post_last_ticket();
      platform::host::event_wait_processed(posted);
      auto load = hook_worker_pool_load();
      auto busy = load.busy;
      for (auto id : expansion::delivery_worker().busy()) busy.push_back(id);
      bool all_started = load.queued == 0 || load.running == kHookWorkerThreads;
      if (all_started && std::all_of(busy.begin(), busy.end(), [&](auto id) {
            return id != std::thread::id() && clock_->sleeping(id);
          }) && platform::host::event_post_last_ticket() == posted)
        return;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  // Time passes a millisecond at a time, as it would for the person.
  void run_for(int ms) {
    for (int i = 0; i < ms; ++i) {
      quiet();
      clock_->advance(std::chrono::milliseconds(1));
    }
    quiet();
  }
  std::string field_text() {
    nlohmann::json state;
    platform::host::contribute_focused(state);
    return state["focused"]["text"];
  }
};

TEST_F(Replay, TapeOfTypingExpandsInTheFocusedField) {
  add_snippet("s1", "grüße", "Best regards");
  add_snippet("s2", "addr", "1 Main Street");
  add_snippet("s3", "caf\u00E9", "Coffee");
  struct Case {
    const char* layout;
    std::vector<TapeEntry> tape;
    std::string field;
    std::vector<uint64_t> deletes;
  } cases[] = {
      // On a German keyboard ü and ß are keys of their own: the trigger is
      // five characters (seven bytes), and only it goes.
      {platform::host::kLayoutGerman,
       {{0, R"({"text":"Viele grüße"})"}, {120, R"({"keys":[{"key":"Space"}]})"}},
       "Viele Best regards",
       {5}},
      // A dead key: the hook swallows ´, composes it with e and types é
      // itself; the accented trigger then expands like any other.
      {platform::host::kLayoutGerman,
       {{0, R"({"text":"Ein caf\u00e9"})"}, {120, R"({"keys":[{"key":"Space"}]})"}},
       "Ein Coffee",
       {4}},
      // Dead key then a letter it does not compose with; dead key then
      // Space gives the accent alone.
      {platform::host::kLayoutGerman,
       {{0, R"({"keys":[{"key":"Equal"},{"key":"x"}]})"},
        {80, R"({"keys":[{"key":"Space"}]})"},
        {160, R"({"keys":[{"key":"Equal"},{"key":"Space"}]})"},
        {240, R"({"keys":[{"key":"Space"}]})"}},
       "\u00b4x \u00b4 ",
       {}},
      // Command-A selects all, a trigger typed over it still expands.
      {platform::host::kLayoutUS,
       {{0, R"({"text":"old text"})"},
        {80, R"({"keys":[{"key":"a","modifiers":["cmd"]}]})"},
        {200, R"({"text":"addr "})"}},
       "1 Main Street",
       {4}},
      // A letter before the trigger: nothing fires, the text stays as typed.
      {platform::host::kLayoutUS, {{0, R"({"text":"xaddr "})"}}, "xaddr ", {}},
  };
  for (const auto& c : cases) {
    platform::host::apps_reset();
    ASSERT_EQ(platform::host::handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.editor","name":"Editor"})"}).status, 200);
    platform::host::keyboard_layout_select(c.layout);
    harness::worker_barrier();
    key_buffer_clear();
    {
      std::lock_guard g(mu_);
      deliveries_.clear();
    }
    play(c.tape);
    EXPECT_EQ(field_text(), c.field);
    std::vector<uint64_t> deletes;
    for (auto& d : deliveries()) deletes.push_back(d.delete_count);
    EXPECT_EQ(deletes, c.deletes) << c.field;
  }
}

TEST_F(Replay, AccentHoldReplacesTheRecordedVowel) {
  struct Case {
    Key key;
    bool shifted;
    std::string field;
  } cases[] = {{Key::KeyK, false, "xe"}, {Key::KeyE, false, "x\u00e9"}, {Key::KeyE, true, "x\u00c9"}};
  for (const auto& c : cases) {
    platform::host::apps_reset();
    ASSERT_EQ(platform::host::handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.editor","name":"Editor"})"}).status, 200);
    halfqwerty::accent_replaced() = false;
    play({{0, R"({"text":"xe"})"}});
    halfqwerty::accent_hold_record(c.key, c.shifted);
    ASSERT_TRUE(halfqwerty::accent_hold_arm(200));
    settle();
    EXPECT_EQ(field_text(), c.field);
  }
  // After a replacement, arming waits for the next vowel.
  EXPECT_FALSE(halfqwerty::accent_hold_arm(200));
  reset_transient_input_state();
  EXPECT_TRUE(halfqwerty::accent_hold_arm(200));
  drain();
  EXPECT_EQ(command_layer_kind("highlight"), 2);
  EXPECT_EQ(command_layer_kind("madness"), 1);
  EXPECT_EQ(command_layer_kind("power"), 0);
}


namespace host = quillon::platform::host;
namespace mac = quillon::platform::macos;

// Typing on while an expansion lands: every key the person types between the
// delimiter and the moment the text is in the field is held and replayed
// after it, through the whole pipeline, whatever the pace.
class HeldReplay : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    add_snippet("s1", "zq1", "expansion number 1 done");  // pasted (several words)
    add_snippet("s2", "zq2", "two");                      // typed (one word)
    deliver_ = [](std::string_view text, uint64_t n) { return expansion::cursor_expansion_run(text, n); };
  }
  void TearDown() override {
    settle();
    host::event_post_record(false);
    Replay::TearDown();
  }
  void fresh_editor() {
    settle();
    host::apps_reset();
    ASSERT_EQ(host::handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.editor","name":"Editor"})"}).status, 200);
    harness::worker_barrier();
    key_buffer_clear();
  }
  // One character per entry, `every_ms` apart.
  static std::vector<TapeEntry> typed(std::string_view text, int every_ms, int start_ms = 0) {
    std::vector<TapeEntry> tape;
    for (size_t i = 0; i < text.size(); ++i)
      tape.push_back({start_ms + static_cast<int>(i) * every_ms, nlohmann::json{{"text", std::string(1, text[i])}}.dump()});
    return tape;
  }
  // Plays the tape and lets everything it started finish.
  void play_held(const std::vector<TapeEntry>& tape) {
    int now = 0;
    for (const auto& e : tape) {
      run_for(e.at_ms - now);
      now = e.at_ms;
      if (e.body.front() == '!') {
        extra_.at(std::stoul(e.body.substr(1)))();
      } else {
        auto r = host::handle_post_keys({"POST", "/keys", "", e.body});
        ASSERT_EQ(r.status, 200) << e.body;
      }
      harness::worker_barrier();
    }
    settle();
  }
  std::vector<std::function<void()>> extra_;  // tape entries "!<index>"
};

TEST_F(HeldReplay, KeysTypedDuringADeliveryLandAfterItAtEveryPace) {
  // The delimiter is consumed by the expansion (no autotrim here).
  const std::string expected = "alpha expansion number 1 donebeta gamma twodelta zq epsilon";
  for (int every_ms : {60, 30, 15, 5}) {
    fresh_editor();
    play_held(typed("alpha zq1 beta gamma zq2 delta zq epsilon", every_ms));
    EXPECT_EQ(field_text(), expected) << every_ms << " ms per key";
    EXPECT_EQ(deliveries().size() % 2, 0u);
  }
}

TEST_F(HeldReplay, ATriggerAmongHeldKeysExpandsAndHoldsTheKeysAfterIt) {
  fresh_editor();
  // Both triggers and the words after them arrive while the first delivery
  // is still on its way: the second fires during the replay.
  play_held({{0, R"({"text":"zq1 zq2 after"})"}});
  EXPECT_EQ(field_text(), "expansion number 1 donetwoafter");
  ASSERT_EQ(deliveries().size(), 2u);
  EXPECT_EQ(deliveries()[1].text, "two");
}

// A replayed delimiter whose routing is slow while a delivery thread sleeps
// on the clock (the pasteboard's restore): the clock waits for the decision.
// The check holds the routing pass until the clock has moved past the tap's
// dispatch time-out, or a second of real time passed.
TEST_F(HeldReplay, TheClockWaitsForASlowDecisionDuringTheReplay) {
  fresh_editor();
  std::atomic<bool> stalled{false};
  on_snippets_read_ = [&] {
    {
      std::lock_guard g(mu_);
      if (deliveries_.size() != 1 || stalled.exchange(true)) return;
    }
    const auto from = clock_->now();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (clock_->now() - from <= mac::kDispatchTimeout && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  play_held({{0, R"({"text":"zq1 zq2 after"})"}});
  EXPECT_TRUE(stalled.load());
  EXPECT_EQ(field_text(), "expansion number 1 donetwoafter");
  EXPECT_EQ(log_.text().find("dispatch timeout"), std::string::npos) << log_.text();
  EXPECT_EQ(log_.text().find("tap disabled"), std::string::npos) << log_.text();
}

TEST_F(HeldReplay, AFailedDeliveryReleasesTheKeysAndGivesTheDelimiterBack) {
  fresh_editor();
  {
    std::lock_guard g(mu_);
    delivery_result_ = core::err("paste refused");
  }
  play_held(typed("one zq1 two", 15));
  EXPECT_EQ(field_text(), "one zq1 two");
  EXPECT_NE(log_.text().find("delivery failed: releasing"), std::string::npos);
  EXPECT_EQ(log_.text().find("zq1 two"), std::string::npos) << "held keys never reach the log";
}

TEST_F(HeldReplay, ShiftReleasedDuringTheHoldReachesTheApplicationOnce) {
  fresh_editor();
  host::event_post_record(true);
  extra_ = {[] { ASSERT_TRUE(host::key_input_key_event(56, host::KeyAction::Down).ok()); },
            [] { ASSERT_TRUE(host::key_input_key_event(56, host::KeyAction::Up).ok()); }};
  // "zq1 ", Shift down during the hold, B, Shift up, "eta"; then a capital
  // typed with Shift down before a delimiter and released during its hold.
  auto tape = typed("zq1 ", 15);
  tape.push_back({70, "!0"});
  tape.push_back({80, R"({"keys":[{"key":"b"}]})"});
  tape.push_back({90, "!1"});
  for (auto& e : typed("eta", 15, 100)) tape.push_back(e);
  play_held(tape);
  EXPECT_EQ(field_text(), "expansion number 1 doneBeta");

  size_t downs = 0, ups = 0;
  for (const auto& p : host::event_post_take_recorded()) {
    if (p.swallowed || p.event->type() != host::kEventFlagsChanged) continue;
    if (p.event->integer_field(host::kFieldKeyboardKeycode) != 56) continue;
    if (mac::event_is_marked(*p.event)) continue;
    (p.event->flags() & host::kFlagShift ? downs : ups)++;
  }
  EXPECT_EQ(downs, 1u);
  EXPECT_EQ(ups, 1u);
}

TEST_F(HeldReplay, AClickDuringTheHoldComesAfterTheExpansion) {
  fresh_editor();
  host::event_post_record(true);
  extra_ = {[] {
    ASSERT_TRUE(host::pointer_button(0, true).ok());
    ASSERT_TRUE(host::pointer_button(0, false).ok());
  }};
  auto tape = typed("zq1 ", 15);
  tape.push_back({70, "!0"});
  for (auto& e : typed("zq2 ", 15, 80)) tape.push_back(e);
  play_held(tape);
  // The click reached the router after the first expansion (it did not
  // clear the second trigger's letters) and the application after the paste.
  EXPECT_EQ(field_text(), "expansion number 1 donetwo");
  auto recorded = host::event_post_take_recorded();
  size_t last_paste = 0, click = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const auto& p = recorded[i];
    if (p.swallowed) continue;
    if (mac::event_is_marked(*p.event) && p.event->type() == host::kEventKeyDown &&
        p.event->integer_field(host::kFieldKeyboardKeycode) == 9)
      last_paste = i;
    if (p.event->type() == host::kEventLeftMouseDown && click == 0) click = i;
  }
  EXPECT_GT(last_paste, 0u);
  EXPECT_GT(click, last_paste);
}

TEST_F(HeldReplay, TheHoldEndsAtItsLimitAndKeysAreNeverLost) {
  fresh_editor();
  // A delivery that never ends on its own: the limit releases what it held.
  auto hold = std::make_shared<mac::InputHold>(mac::InputHold::begin());
  ASSERT_TRUE(host::key_input_type_text("abc").ok());
  harness::host_barrier();
  EXPECT_EQ(field_text(), "");
  EXPECT_EQ(mac::input_hold_load().held, 3u * 2);  // presses and releases
  clock_->advance(mac::kInputHoldLimit);
  settle();
  EXPECT_EQ(field_text(), "abc");
  EXPECT_NE(log_.text().find("hold limit of 750 ms reached while text was being delivered: releasing 6 held input(s)"),
            std::string::npos);
  // Held for the whole hold, delivered at once after it.
  EXPECT_NE(log_.text().find("replayed 6 held input(s); waited 750, 750, 750, 750, 750, 750 ms; "
                             "after the delivery 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 ms"),
            std::string::npos)
      << log_.text();
  hold->end();  // a late end changes nothing
  ASSERT_TRUE(host::key_input_type_text("d").ok());
  settle();
  EXPECT_EQ(field_text(), "abcd");
}

}  // namespace
}  // namespace keyboard_testing
