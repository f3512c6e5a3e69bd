// A replay: a tape of timed key events goes through the host's keyboard, the
// real event taps, the dispatch worker and the pipeline, on the manual clock;
// the expansion is delivered by a pipeline that posts synthetic Backspaces
// and typing, and the focused field must end up holding the expected text.
#include <gtest/gtest.h>

#include "harness.h"
#include "keyboard/accent_hold.h"
#include "keyboard/command_layers.h"
#include "expansion/expansion_jobs.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "keyboard/text_delivery.h"
#include "pipeline_fixture.h"
#include "platform/host/apps.h"
#include "platform/host/input_routes.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/type_text.h"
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
    drain();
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
    drain();
    harness::host_barrier();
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
    accent_replaced() = false;
    play({{0, R"({"text":"xe"})"}});
    accent_hold_record(c.key, c.shifted);
    ASSERT_TRUE(accent_hold_arm(200));
    drain();
    harness::host_barrier();
    EXPECT_EQ(field_text(), c.field);
  }
  // After a replacement, arming waits for the next vowel.
  EXPECT_FALSE(accent_hold_arm(200));
  reset_transient_input_state();
  EXPECT_TRUE(accent_hold_arm(200));
  drain();
  EXPECT_EQ(command_layer_kind("highlight"), 2);
  EXPECT_EQ(command_layer_kind("madness"), 1);
  EXPECT_EQ(command_layer_kind("power"), 0);
}

}  // namespace
}  // namespace keyboard_testing
