// The chord action executor against the host's recorded events: the combo
// translation (modifiers, key, order and spacing on the manual clock), Caps
// Lock, unknown keys, a post that fails midway, text, and the named
// commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "../platform_macos/desktop_session_log.h"
#include "harness.h"
#include "chords/chord_action_execute.h"
#include "chords/chords_parts.h"
#include "keyboard/input_modes.h"
#include "keyboard/keyboard_parts.h"
#include "platform/host/caps_lock.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "core/utf8.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/runtime/settings_apply.h"

namespace {

using namespace quillon;
using namespace quillon::keyboard;
using namespace quillon::chords;
namespace host = platform::host;
using settings::ChordAction;
using Kind = ChordAction::Kind;

// "<kind><key code>/<modifier flags hex>@<ms>": d key down, u key up, f flags changed.
using Tape = std::vector<std::string>;

class ChordActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<core::ManualClock>();
    core::set_clock(clock_);
    platform::macos::inject_force_inactive();
    harness::host_barrier();
    host::event_post_record(true);
    (void)host::event_post_take_recorded();
  }
  void TearDown() override {
    host::event_post_record(false);
    host::events_fail_nth_creation(0);
    keyboard_connect({});
    core::set_clock(nullptr);
  }

  // Runs the executor on a thread of its own and stamps every event with the
  // manual clock's milliseconds since the start when it was posted.
  Tape run(ChordAction action) {
    Tape tape;
    const auto start = clock_->now();
    std::atomic<bool> done{false};
    std::thread t([&] {
      chord_action_execute(std::move(action));
      done = true;
    });
    const auto id = t.get_id();
    auto collect = [&] {
      harness::host_barrier();
      int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - start).count();
      for (const auto& p : host::event_post_take_recorded()) {
        const auto& e = *p.event;
        char kind = e.type() == host::kEventKeyDown ? 'd' : e.type() == host::kEventKeyUp ? 'u' : 'f';
        char buf[64];
        std::snprintf(buf, sizeof buf, "%c%lld/%llx@%lld", kind,
                      static_cast<long long>(e.integer_field(host::kFieldKeyboardKeycode)),
                      static_cast<unsigned long long>(e.flags() & kModifierFlags), static_cast<long long>(ms));
        tape.push_back(buf);
      }
    };
    for (int i = 0; i < 2000 && !done; ++i) {
      while (!done && !clock_->sleeping(id)) std::this_thread::yield();
      collect();
      if (!done) clock_->advance(std::chrono::milliseconds(1));
    }
    t.join();
    collect();
    EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
    return tape;
  }
  static ChordAction combo(std::vector<std::string> modifiers, std::string key) {
    ChordAction a;
    a.kind = Kind::Combo;
    a.modifiers = std::move(modifiers);
    a.key = std::move(key);
    return a;
  }

  static constexpr uint64_t kModifierFlags = host::kFlagShift | host::kFlagControl | host::kFlagOption | 0x100000;
  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_;
};

TEST_F(ChordActionTest, CombosPostTheMacKeysInOrderAndSpacing) {
  // Key codes: Command 55, Shift 56, Option 58, Control 59, C 8, A 0, Tab 48,
  // Backspace 51, Left 123, Right 124, Down 125.
  struct Case {
    std::vector<std::string> modifiers;
    std::string key;
    Tape tape;
  } cases[] = {
      {{"ctrl"}, "c", {"f55/100000@0", "d8/100000@8", "u8/100000@23", "f55/0@31"}},
      {{"CMD"}, "c", {"f55/100000@0", "d8/100000@8", "u8/100000@23", "f55/0@31"}},
      {{"meta"}, "c", {"f59/40000@0", "d8/40000@8", "u8/40000@23", "f59/0@31"}},
      {{"ctrl"}, "left", {"f58/80000@0", "d123/80000@8", "u123/80000@23", "f58/0@31"}},
      {{}, "left", {"d123/0@0", "u123/0@15"}},
      {{"control"}, "backspace", {"f58/80000@0", "d51/80000@8", "u51/80000@23", "f58/0@31"}},
      {{}, "home", {"f55/100000@0", "d123/100000@8", "u123/100000@23", "f55/0@31"}},
      {{"ctrl"}, "end", {"f55/100000@0", "d125/100000@8", "u125/100000@23", "f55/0@31"}},
      {{"shift"},
       "end",
       {"f55/100000@0", "f56/120000@8", "d124/120000@16", "u124/120000@31", "f56/100000@39", "f55/0@43"}},
      {{"alt"}, "tab", {"f55/100000@0", "d48/100000@8", "u48/100000@23", "f55/0@31"}},
      {{"alt", "cmd"},
       "tab",
       {"f58/80000@0", "f55/180000@8", "d48/180000@16", "u48/180000@31", "f55/80000@39", "f58/0@43"}},
      {{"ctrl", "alt"},
       "tab",
       {"f58/80000@0", "f55/180000@8", "d48/180000@16", "u48/180000@31", "f55/80000@39", "f58/0@43"}},
      {{"hyper"}, "A", {"d0/0@0", "u0/0@15"}},  // unknown words are ignored
  };
  for (const auto& c : cases) EXPECT_EQ(run(combo(c.modifiers, c.key)), c.tape) << c.key;
}

TEST_F(ChordActionTest, UnknownKeysPostNothingAndSayWhich) {
  for (std::string key : {"é", "f13", "f0", "", "pgup"}) {
    EXPECT_EQ(run(combo({"ctrl"}, key)), Tape{}) << key;
    EXPECT_EQ(log_.count("chords", "unknown combo key: " + key), 1) << key;
  }
}

TEST_F(ChordActionTest, APostFailingMidwayReleasesThePressedModifiers) {
  struct Case {
    uint64_t failing_creation;
    Tape tape;
  } cases[] = {
      // The key down fails: Shift then Command come up again.
      {3, {"f55/100000@0", "f56/120000@8", "f56/100000@16", "f55/0@20"}},
      // The key up fails.
      {4, {"f55/100000@0", "f56/120000@8", "d8/120000@16", "f56/100000@31", "f55/0@35"}},
      // The second modifier fails.
      {2, {"f55/100000@0", "f55/0@8"}},
  };
  for (const auto& c : cases) {
    host::events_fail_nth_creation(c.failing_creation);
    EXPECT_EQ(run(combo({"ctrl", "shift"}, "c")), c.tape) << c.failing_creation;
  }
  EXPECT_EQ(log_.count("chords", "combo post failed for key c"), 3);
}

TEST_F(ChordActionTest, CapsLockTogglesWhateverTheModifiers) {
  bool before = host::caps_lock_hid_state();
  Tape tape = run(combo({"ctrl", "shift"}, "CapsLock"));
  EXPECT_NE(host::caps_lock_hid_state(), before);
  for (const auto& e : tape) EXPECT_EQ(e.find("/100000"), std::string::npos) << e;  // no Command pressed
  run(combo({}, "capslock"));
  EXPECT_EQ(host::caps_lock_hid_state(), before);
}

TEST_F(ChordActionTest, CommandsAndModesReachTheirTargets) {
  std::vector<std::string> calls;
  ChordsParts parts;
  parts.targets.tether_push_start = [&](std::string_view label) { calls.push_back("push:" + std::string(label)); };
  parts.targets.madness_enter = [&] { calls.push_back("madness"); };
  chords_connect(std::move(parts));

  auto prev_level = app::log_min_level();
  app::log_set_min_level(app::LogLevel::Debug);
  auto command = [](std::string name) {
    ChordAction a;
    a.kind = Kind::Command;
    a.command = std::move(name);
    return a;
  };
  ChordAction madness, unknown, picker;
  madness.kind = Kind::ActivateMadness;
  unknown.kind = Kind::Unknown;
  picker.kind = Kind::ActivateWindowPicker;
  for (const auto& a : {command("tether_push"), command("toggle_newline"), command("radial_menu"), madness, unknown,
                        picker})
    EXPECT_EQ(run(a), Tape{});
  EXPECT_EQ(calls, (std::vector<std::string>{"push:chord", "madness"}));
  EXPECT_EQ(log_.count("chords", "action written by a newer build (unknown type) — no-op"), 1);
  EXPECT_EQ(log_.count("chords", "command 'radial_menu' not available on macOS — no-op"), 1);
  EXPECT_EQ(log_.count("chords", "activate_madness: not available in this build"), 0);
  app::log_set_min_level(prev_level);
}

TEST_F(ChordActionTest, TextActionTypesItsContent) {
  core::set_clock(nullptr);
  ChordAction text;
  text.kind = Kind::Text;
  text.content = "hi ü";
  std::thread t([&] { chord_action_execute(text); });
  t.join();
  harness::host_barrier();
  std::u16string typed;
  for (const auto& p : host::event_post_take_recorded())
    if (p.event->type() == host::kEventKeyDown) typed += p.event->unicode_string();
  EXPECT_EQ(core::u16_to_utf8(typed), "hi ü");
}

}  // namespace
