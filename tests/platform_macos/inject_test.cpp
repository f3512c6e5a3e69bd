// Synthetic input: the marker and counter, modifiers the system holds, Unicode
// typing in chunks, scroll steps, key state, and virtual-key sequences.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "desktop_session_log.h"
#include "harness.h"
#include "core/utf8.h"
#include "platform/host/event_post.h"
#include "platform/host/key_input.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/synthetic_modifiers.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/inject/vk_sequence.h"
#include "platform/macos/tap/event_taps.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

class Inject : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;  // this test's own session log
  void SetUp() override {
    harness::ensure_pipeline();
    harness::clear_routed();
    synthetic_modifiers().mask.store(0);
    synthetic_modifiers_track(0);
    host::event_post_record(true);
  }
  void TearDown() override {
    host::event_post_record(false);
    synthetic_modifiers().mask.store(0);
    synthetic_modifiers_track(0);
    vk_held_modifiers().store(0);
  }
  std::vector<host::EventRef> posted() {
    harness::host_barrier();
    std::vector<host::EventRef> out;
    for (auto& p : host::event_post_take_recorded()) out.push_back(p.event);
    return out;
  }
  // "d<code>/<flags hex>" for key downs, "u..." for key ups, "f..." for flags changed.
  std::vector<std::string> keys_posted() {
    std::vector<std::string> out;
    for (auto& e : posted()) {
      char kind = e->type() == host::kEventKeyDown ? 'd' : e->type() == host::kEventKeyUp ? 'u' : 'f';
      char buf[64];
      std::snprintf(buf, sizeof buf, "%c%lld/%llx", kind,
                    static_cast<long long>(e->integer_field(host::kFieldKeyboardKeycode)),
                    static_cast<unsigned long long>(e->flags()));
      out.push_back(buf);
    }
    return out;
  }
};

using V = std::vector<std::string>;

TEST_F(Inject, EveryPostedEventIsMarkedWithADistinctCounter) {
  ASSERT_TRUE(mac_key_tap_repeat(4, 0, 2).ok());
  auto events = posted();
  ASSERT_EQ(events.size(), 4u);
  std::set<uint32_t> lows;
  for (auto& e : events) {
    EXPECT_TRUE(event_is_marked(*e));
    lows.insert(static_cast<uint32_t>(e->integer_field(host::kFieldSourceUserData)));
  }
  EXPECT_EQ(lows.size(), 4u);
  // Marked input passes the taps and is never routed.
  harness::worker_barrier();
  EXPECT_TRUE(harness::routed().empty());
}

TEST_F(Inject, SyntheticModifierPressIsAFlagsChangedEventAndRidesOnLaterKeys) {
  EXPECT_FALSE(inject_post_input(KeyPress{Key::ShiftLeft}));
  EXPECT_FALSE(inject_post_input(KeyPress{Key::KeyA}));
  EXPECT_FALSE(inject_post_input(KeyRelease{Key::KeyA}));
  EXPECT_FALSE(inject_post_input(KeyPress{Key::LeftArrow}));
  EXPECT_FALSE(inject_post_input(KeyRelease{Key::ShiftLeft}));
  EXPECT_EQ(keys_posted(), (V{"f56/20000", "d0/20000", "u0/20000", "d123/a20000", "f56/0"}));
  EXPECT_EQ(synthetic_modifiers().mask.load(), 0u);
  EXPECT_TRUE(inject_post_input(KeyPress{Key::PrintScreen}));  // no key code: failed, nothing posted
  EXPECT_TRUE(inject_post_input(Wheel{0, 1}));
  EXPECT_TRUE(keys_posted().empty());
}

TEST_F(Inject, OrphanedSyntheticModifierIsReportedOncePerHeldPeriod) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  inject_post_input(KeyPress{Key::MetaLeft});
  clock->advance(std::chrono::milliseconds(2500));
  inject_post_input(KeyPress{Key::KeyV});
  inject_post_input(KeyPress{Key::KeyV});
  core::set_clock(nullptr);
  EXPECT_EQ(harness::log_count("posting a key with synthetic cmd held for 2500 ms — likely orphaned"), 1u);
  synthetic_modifiers_emergency_release();
  EXPECT_EQ(harness::log_count("emergency release cleared synthetic cmd"), 1u);
  auto k = keys_posted();
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k.back(), "f55/0");  // a flags-changed key up with an empty flags word
  EXPECT_EQ(synthetic_modifiers().mask.load(), 0u);
  EXPECT_FALSE(synthetic_modifiers().warned.load());
}

TEST_F(Inject, UnicodeTypingInChunksOfTwenty) {
  struct Case {
    std::string text;
    std::vector<size_t> chunks;  // UTF-16 units per event pair
  } cases[] = {
      {std::string(21, 'a'), {20, 1}},
      {std::string(19, 'b') + "\xF0\x9F\x98\x80", {19, 2}},  // no surrogate pair is split
      {std::string(20, 'c'), {20}},
      {"", {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(type_text_unicode(c.text).ok());
    auto events = posted();
    ASSERT_EQ(events.size(), c.chunks.size() * 2) << c.text;
    std::u16string all;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      EXPECT_EQ(events[2 * i]->type(), host::kEventKeyDown);
      EXPECT_EQ(events[2 * i + 1]->type(), host::kEventKeyUp);
      EXPECT_EQ(events[2 * i]->unicode_string().size(), c.chunks[i]);
      EXPECT_EQ(events[2 * i]->flags(), 0u);
      EXPECT_EQ(events[2 * i]->integer_field(host::kFieldKeyboardKeycode), 0);
      all += events[2 * i]->unicode_string();
    }
    EXPECT_EQ(core::u16_to_utf8(all), c.text);
  }
}

TEST_F(Inject, MarkedTypingRaisesAndLowersTheSyntheticState) {
  auto& s = synthetic_input_state();
  s.ended = false;
  ASSERT_TRUE(type_text_marked("").ok());
  EXPECT_FALSE(s.active.load());
  EXPECT_FALSE(s.ended.load());
  EXPECT_TRUE(posted().empty());
  ASSERT_TRUE(type_text_marked("hi").ok());
  EXPECT_FALSE(s.active.load());
  EXPECT_TRUE(s.ended.load());
  EXPECT_EQ(s.since_ms.load(), 0u);
  // Already raised: it stays raised.
  {
    SyntheticInputScope raised;
    EXPECT_NE(s.since_ms.load(), 0u);
    ASSERT_TRUE(type_text_marked("x").ok());
    EXPECT_TRUE(s.active.load());
  }
  EXPECT_FALSE(s.active.load());
  EXPECT_EQ(posted().size(), 4u);
}

// Raisers on different threads: the state falls only when the last one ends,
// and a forced reset is never undone or counted twice by scopes still open.
TEST_F(Inject, SyntheticStateCountsItsRaisers) {
  auto& s = synthetic_input_state();
  auto on_thread = [](auto fn) { std::thread(fn).join(); };
  auto a = std::make_unique<SyntheticInputScope>();
  std::unique_ptr<SyntheticInputScope> b;
  on_thread([&] { b = std::make_unique<SyntheticInputScope>(); });
  on_thread([&] { a.reset(); });
  EXPECT_TRUE(s.active.load()) << "the second delivery still runs";
  b.reset();
  EXPECT_FALSE(s.active.load());
  EXPECT_EQ(s.raisers.load(), 0u);

  auto stuck = std::make_unique<SyntheticInputScope>();
  inject_force_inactive();
  EXPECT_FALSE(s.active.load());
  {
    SyntheticInputScope next;
    stuck.reset();  // counted out by the reset: the newer raiser keeps the state
    EXPECT_TRUE(s.active.load());
  }
  EXPECT_FALSE(s.active.load());
  EXPECT_EQ(s.raisers.load(), 0u);

  // The fixed sequences are raisers like any other: one that ends while a
  // delivery still runs leaves the state raised for it.
  for (auto sequence : {space_tap_marked, right_release_escape}) {
    {
      SyntheticInputScope delivery;
      on_thread(sequence);
      EXPECT_TRUE(s.active.load());
    }
    EXPECT_FALSE(s.active.load());
    on_thread(sequence);
    EXPECT_FALSE(s.active.load());
    EXPECT_EQ(s.raisers.load(), 0u);
  }
}

TEST_F(Inject, CreationFailureIsReported) {
  host::events_fail_creation(true);
  auto st = type_text_unicode("abc");
  auto st2 = mac_key_tap_cmd_v();
  host::events_fail_creation(false);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "CGEvent creation failed");
  ASSERT_FALSE(st2.ok());
  EXPECT_TRUE(posted().empty());
}

TEST_F(Inject, ScrollStepsAndKeyTaps) {
  for (int amount : {2, -2, 0}) scroll_wheel_post(amount);
  EXPECT_TRUE(posted().empty());
  scroll_wheel_post(7);
  scroll_wheel_post(-7);
  auto events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->integer_field(96), 2);
  EXPECT_EQ(events[1]->integer_field(96), -2);
  ASSERT_TRUE(mac_key_tap_cmd_v().ok());
  ASSERT_TRUE(mac_key_tap_delete_n(2).ok());
  EXPECT_EQ(keys_posted(), (V{"d9/100000", "u9/100000", "d51/0", "u51/0", "d51/0", "u51/0"}));
}

TEST_F(Inject, KeyStateOfTheHidSystem) {
  EXPECT_FALSE(digit_key_is_down(0));
  EXPECT_FALSE(digit_key_is_down(10));
  EXPECT_EQ(char_key_is_down(Key::PrintScreen), std::nullopt);
  ASSERT_TRUE(host::key_input_key_event(20, host::KeyAction::Down).ok());  // the 3 key
  EXPECT_TRUE(digit_key_is_down(3));
  EXPECT_EQ(char_key_is_down(Key::Num3), std::optional<bool>(true));
  ASSERT_TRUE(host::key_input_key_event(20, host::KeyAction::Up).ok());
  EXPECT_FALSE(digit_key_is_down(3));
  EXPECT_TRUE(any_name_in_set({"Foo", "BAR"}, {"bar"}));
  EXPECT_FALSE(any_name_in_set({"Foo"}, {"bar"}));
  EXPECT_TRUE(any_name_in_set({"ÉCRIRE"}, {"écrire"}));  // lower-cased beyond ASCII
}

TEST_F(Inject, VirtualKeySequences) {
  struct Case {
    const char* what;
    std::vector<VkStep> steps;
    V posted;
  } cases[] = {
      {"control-A is Command-A", {{0, 0, 17}, {0, 0, 65}, {0, 1, 65}, {0, 1, 17}}, {"d0/100000", "u0/100000"}},
      {"control-right is two option-rights and an option-left",
       {{0, 0, 17}, {0, 0, 39}, {0, 1, 39}, {0, 1, 17}},
       {"d124/a80000", "u124/a80000", "d124/a80000", "u124/a80000", "d123/a80000", "u123/a80000"}},
      {"control-home is command-up", {{0, 0, 17}, {0, 0, 36}, {0, 1, 36}, {0, 1, 17}}, {"d126/b00000", "u126/b00000"}},
      {"home is command-left", {{0, 0, 36}, {0, 1, 36}}, {"d123/b00000", "u123/b00000"}},
      {"shift-end is shift-command-right", {{0, 0, 16}, {0, 0, 35}, {0, 1, 35}, {0, 1, 16}}, {"d124/b20000", "u124/b20000"}},
      {"control-Y is shift-command-Z", {{0, 0, 17}, {0, 0, 89}, {0, 1, 89}, {0, 1, 17}}, {"d6/120000", "u6/120000"}},
      {"alt-backspace deletes a word", {{0, 0, 18}, {0, 0, 8}, {0, 1, 8}, {0, 1, 18}}, {"d51/80000", "u51/80000"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(send_vk_sequence(c.steps).ok()) << c.what;
    EXPECT_EQ(keys_posted(), c.posted) << c.what;
    EXPECT_EQ(vk_held_modifiers().load(), 0) << c.what;
  }
}

TEST_F(Inject, VirtualKeyTextIsTypedBeforeTheNextKey) {
  std::vector<VkStep> steps{{1, 0, u'h'}, {1, 1, u'h'}, {1, 0, u'i'}};
  vk_push_down_up(steps, 13);
  steps.push_back({1, 0, u'!'});
  ASSERT_TRUE(send_vk_sequence(steps).ok());
  auto events = posted();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(core::u16_to_utf8(events[0]->unicode_string()), "hi");
  EXPECT_EQ(events[2]->integer_field(host::kFieldKeyboardKeycode), 36);
  EXPECT_EQ(core::u16_to_utf8(events[4]->unicode_string()), "!");
}

TEST_F(Inject, UnmappedVirtualKeysFailAndReleaseTheModifiersTheSequencePressed) {
  struct Case {
    uint16_t code;
    const char* error;
  } cases[] = {{186, "no macOS key for VK 0xBA"}, {10, "no macOS key for VK 0x0A"}};
  for (const auto& c : cases) {
    std::vector<VkStep> steps{{0, 0, 16}, {0, 0, 65}, {0, 1, 65}, {0, 0, c.code}, {0, 1, c.code}, {0, 1, 16}};
    auto st = send_vk_sequence(steps);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), c.error);
    EXPECT_EQ(keys_posted(), (V{"d0/20000", "u0/20000"}));  // the steps before it were posted
    EXPECT_EQ(vk_held_modifiers().load(), 0) << "shift leaked into the next sequence";
  }
  // A modifier held on purpose from an earlier sequence stays held.
  ASSERT_TRUE(send_vk_sequence({{0, 0, 17}}).ok());
  EXPECT_FALSE(send_vk_sequence({{0, 0, 186}}).ok());
  EXPECT_EQ(vk_held_modifiers().load(), kVkHeldControl);
  ASSERT_TRUE(send_vk_sequence({{0, 0, 65}, {0, 1, 65}, {0, 1, 17}}).ok());
  EXPECT_EQ(keys_posted(), (V{"d0/100000", "u0/100000"}));
}

}  // namespace
