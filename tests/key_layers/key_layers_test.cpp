// Key layers on the manual clock: the delay, the activation Backspace and
// cue, passthrough, keys during the delay, shortcut layers, Shift.
#include <gtest/gtest.h>

#include <algorithm>

#include "keyboard/input_modes.h"
#include "key_layers/key_layers.h"
#include "harness.h"
#include "pipeline_fixture.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "settings/list_stores/keyboard_layers_store.h"

namespace keyboard_testing {
namespace {

namespace host = quillon::platform::host;
using namespace quillon::key_layers;
using settings::KeyboardLayer;

constexpr int64_t kBackspaceCode = 51;

class KeyLayers : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    settings::keyboard_layers_store_reset_for_testing();
    key_layers_reset();
    change_settings([](settings::Settings& s) { s.keyboardLayersEnabled = true; });
    host::event_post_record(true);
    (void)host::event_post_take_recorded();
  }
  void TearDown() override {
    settle_timers();
    PipelineTest::TearDown();
    host::event_post_record(false);
    key_layers_reset();
    settings::keyboard_layers_store_reset_for_testing();
  }
  static KeyboardLayer layer(std::string id, std::string trigger, settings::KeyMap mappings) {
    KeyboardLayer l;
    l.id = id;
    l.name = "Layer " + id;
    l.triggerKey = std::move(trigger);
    l.mappings = std::move(mappings);
    return l;
  }
  void set_layers(std::vector<KeyboardLayer> layers) {
    auto g = settings::keyboard_layers_store_lock();
    g->items = std::move(layers);
    ASSERT_TRUE(settings::keyboard_layers_save(std::move(g)).ok());
  }
  // Waits (real time) until every running timer sleeps on the clock or has ended.
  void timers_asleep() {
    for (int i = 0; i < 10000; ++i) {
      auto busy = layer_timer_threads().busy();
      bool asleep = std::all_of(busy.begin(), busy.end(),
                                [&](auto id) { return id != std::thread::id() && clock_->sleeping(id); });
      if (asleep) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "a layer timer neither sleeps nor ends";
  }
  // The trigger stays held for `ms` more: the timers reach their sleep first,
  // then the clock moves on and what became due runs.
  void hold_for(int ms) {
    timers_asleep();
    clock_->advance(std::chrono::milliseconds(ms));
    timers_asleep();
    drain();
  }
  // Lets every timer run out (stale ones do nothing).
  void settle_timers() {
    while (!layer_timer_threads().idle()) {
      timers_asleep();
      if (layer_timer_threads().idle()) break;
      clock_->advance(std::chrono::milliseconds(50));
    }
    layer_timer_threads().wait_idle();
  }
  // Backspace presses the system posted since the last call.
  static int backspaces() {
    harness::host_barrier();  // what was posted has been processed
    int n = 0;
    for (const auto& p : host::event_post_take_recorded())
      if (p.event->type() == host::kEventKeyDown && p.event->integer_field(host::kFieldKeyboardKeycode) == kBackspaceCode)
        ++n;
    return n;
  }
};

TEST_F(KeyLayers, QuickTapTypesAndActivatesNothing) {
  set_layers({layer("l1", "d", {{"H", "hello"}})});
  EXPECT_FALSE(press(Key::KeyD, "d"));
  clock_->advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(key_layers_state().pending_id.has_value());
  EXPECT_FALSE(release(Key::KeyD));
  hold_for(100);  // past the delay: the stale timer does nothing
  settle_timers();
  EXPECT_FALSE(key_layers_state().active_id.has_value());
  EXPECT_FALSE(key_layers_state().pending_id.has_value());
  EXPECT_FALSE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  drain();
  EXPECT_EQ(backspaces(), 0);
}

TEST_F(KeyLayers, HoldErasesTheTriggerOnceThenMapsKeys) {
  set_layers({layer("l1", "d", {{"H", "hello"}, {"J", "pgup"}})});
  key_buffer_clear();
  EXPECT_FALSE(press(Key::KeyD, "d"));  // the trigger types its character now
  hold_for(150);
  settle_timers();
  ASSERT_EQ(key_layers_state().active_id, "l1");
  EXPECT_EQ(backspaces(), 1);
  EXPECT_TRUE(press(Key::KeyD, "d"));  // auto-repeat of the trigger
  EXPECT_TRUE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  drain();
  EXPECT_TRUE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  drain();
  EXPECT_EQ(backspaces(), 0);  // no further erasing once used
  EXPECT_NE(key_buffer_read().find("hellohello"), std::string::npos) << key_buffer_read();
  EXPECT_FALSE(press(Key::KeyK, "k"));  // unmapped: reaches the application
  release(Key::KeyK);
  EXPECT_FALSE(release(Key::KeyD));
  EXPECT_FALSE(key_layers_state().active_id.has_value());
  EXPECT_FALSE(press(Key::KeyH, "h"));  // the layer has ended
  release(Key::KeyH);
}

TEST_F(KeyLayers, TriggersWithoutACharacterEraseNothing) {
  // F13 and F5 type nothing: neither the activation nor a passthrough
  // layer's first mapped key may erase the user's text.
  struct Case {
    Key trigger;
    std::string name;
    bool passthrough;
  } cases[] = {
      {Key::unknown(124), "F13", false}, {Key::unknown(124), "F13", true}, {Key::F5, "f5", false},
  };
  for (const auto& c : cases) {
    auto l = layer("l1", c.name, {{"H", "hi"}});
    l.passthroughIfUnused = c.passthrough;
    set_layers({l});
    EXPECT_FALSE(press(c.trigger));
    hold_for(150);
    settle_timers();
    ASSERT_EQ(key_layers_state().active_id, "l1") << c.name;
    EXPECT_TRUE(press(Key::KeyH, "h"));
    release(Key::KeyH);
    drain();
    release(c.trigger);
    EXPECT_EQ(backspaces(), 0) << c.name << " passthrough " << c.passthrough;
  }
}

TEST_F(KeyLayers, PassthroughKeepsTheCharacterUntilAMappedKey) {
  auto l = layer("l1", "d", {{"H", "hi"}});
  l.passthroughIfUnused = true;
  set_layers({l});
  // Held and released without a mapped key: the character stays.
  press(Key::KeyD, "d");
  hold_for(150);
  settle_timers();
  ASSERT_EQ(key_layers_state().active_id, "l1");
  EXPECT_FALSE(key_layers_state().active_used);
  release(Key::KeyD);
  drain();
  EXPECT_EQ(backspaces(), 0);
  // With a mapped key: erased once, at the first output only.
  press(Key::KeyD, "d");
  hold_for(150);
  settle_timers();
  EXPECT_TRUE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  drain();
  EXPECT_TRUE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  drain();
  release(Key::KeyD);
  EXPECT_EQ(backspaces(), 1);
}

TEST_F(KeyLayers, AnotherKeyDuringTheDelayCancelsTheLayer) {
  set_layers({layer("l1", "d", {{"H", "hello"}})});
  EXPECT_FALSE(press(Key::KeyD, "d"));
  clock_->advance(std::chrono::milliseconds(50));
  EXPECT_FALSE(press(Key::KeyH, "h"));  // both keys type normally
  release(Key::KeyH);
  hold_for(150);
  settle_timers();
  EXPECT_FALSE(key_layers_state().active_id.has_value());
  EXPECT_FALSE(key_layers_state().pending_id.has_value());
  release(Key::KeyD);
  EXPECT_EQ(backspaces(), 0);
}

TEST_F(KeyLayers, ShortcutLayerSwallowsPressAndReleaseAndEndsOnRelease) {
  auto l = layer("l1", "d", {{"H", "hi"}});
  l.shortcutTriggerKey = "F6";
  auto other = layer("l2", "q", {});
  other.shortcutTriggerKey = "F7";
  set_layers({l, other});
  EXPECT_TRUE(press(Key::F6));
  ASSERT_EQ(key_layers_state().active_id, "l1");
  EXPECT_TRUE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  drain();
  EXPECT_TRUE(press(Key::F7));  // another layer's shortcut, unmapped here: swallowed
  release(Key::F7);
  EXPECT_TRUE(release(Key::F6));
  EXPECT_FALSE(key_layers_state().active_id.has_value());
  drain();
  EXPECT_EQ(backspaces(), 0);
  // With Command held the shortcut is an ordinary key.
  press(Key::MetaLeft);
  EXPECT_FALSE(press(Key::F6));
  release(Key::F6);
  release(Key::MetaLeft);
  EXPECT_FALSE(key_layers_state().active_id.has_value());
}

TEST_F(KeyLayers, FirstOfTwoLayersWithOneTriggerWinsAndShiftUsesSupercharged) {
  auto first = layer("first", "d", {{"H", "lower"}, {"J", "jay"}});
  first.superchargedMappings = {{"H", "UPPER"}};
  auto second = layer("second", "d", {{"H", "never"}});
  set_layers({first, second});
  key_buffer_clear();
  press(Key::KeyD, "d");
  hold_for(150);
  settle_timers();
  ASSERT_EQ(key_layers_state().active_id, "first");
  press(Key::ShiftLeft);
  EXPECT_TRUE(press(Key::KeyH, "H"));  // supercharged
  release(Key::KeyH);
  drain();  // the person's keys wait while an output is typed
  EXPECT_TRUE(press(Key::KeyJ, "J"));  // none supercharged: falls back to mappings
  release(Key::KeyJ);
  release(Key::ShiftLeft);
  drain();
  release(Key::KeyD);
  auto buf = key_buffer_read();
  EXPECT_NE(buf.find("UPPERjay"), std::string::npos) << buf;
  EXPECT_EQ(buf.find("never"), std::string::npos) << buf;
}

TEST_F(KeyLayers, DisabledSwitchDisabledLayerAndBadTriggerAreInert) {
  auto off = layer("off", "d", {{"H", "x"}});
  off.enabled = false;
  set_layers({off, layer("bad", "no-such-key-name", {{"H", "x"}})});
  EXPECT_FALSE(press(Key::KeyD, "d"));
  release(Key::KeyD);
  EXPECT_FALSE(key_layers_state().pending_id.has_value());
  set_layers({layer("l1", "d", {{"H", "x"}})});
  change_settings([](settings::Settings& s) { s.keyboardLayersEnabled = false; });
  EXPECT_FALSE(press(Key::KeyD, "d"));
  EXPECT_FALSE(key_layers_state().pending_id.has_value());
  release(Key::KeyD);
}

TEST_F(KeyLayers, TransientResetEndsTheLayer) {
  set_layers({layer("l1", "d", {{"H", "hello"}})});
  press(Key::KeyD, "d");
  hold_for(150);
  settle_timers();
  ASSERT_TRUE(key_layers_state().active_id.has_value());
  reset_transient_input_state();
  EXPECT_FALSE(key_layers_state().active_id.has_value());
  EXPECT_FALSE(press(Key::KeyH, "h"));
  release(Key::KeyH);
  release(Key::KeyD);
}

}  // namespace
}  // namespace keyboard_testing
