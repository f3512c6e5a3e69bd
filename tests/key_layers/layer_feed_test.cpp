// The layer text feed: a key layer's output fed into the key buffer as if
// typed, with one expansion check after the newest feed.
#include <gtest/gtest.h>

#include "key_layers/layer_text_feed.h"
#include "pipeline_fixture.h"

namespace keyboard_testing {
namespace {

using namespace quillon::key_layers;

TEST_F(PipelineTest, LayerOutputFeedsTheBufferAndChecksOnce) {
  add_snippet("s1", "addr", "1 Main Street");
  HookShared* shared = hook_shared();
  ASSERT_NE(shared, nullptr);
  auto* popup = &shared->flags.popup_visible;
  struct Case {
    std::string output;
    bool catch_up;
    std::string before, buffer_after;
    size_t deliveries;
  } cases[] = {
      {"pgup", false, "ab", "ab", 0},        // a special key: tapped, not fed
      {"Enter", false, "ab", "ab", 0},
      {"a", false, "x", "xa", 0},            // a letter is text here
      {"\t", false, "ab", "", 0},            // a control character empties the buffer
      {"addr ", false, "", "", 1},           // a Space was fed: the check fires
      {"b", true, "ab", "ab", 0},            // the trigger's character is erased first
  };
  for (const auto& c : cases) {
    key_buffer_clear();
    for (char ch : c.before) key_buffer_push(std::string(1, ch));
    size_t before = deliveries().size();
    layer_output_post(LayerOutputRequest{.popup_visible = popup, .output = c.output, .catch_up = c.catch_up});
    drain();
    EXPECT_EQ(key_buffer_read(), c.buffer_after) << c.output;
    EXPECT_EQ(deliveries().size() - before, c.deliveries) << c.output;
    EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
  }
  ASSERT_FALSE(deliveries().empty());
  EXPECT_EQ(deliveries().back().delete_count, 5u);  // the trigger and the fed Space
}

TEST_F(PipelineTest, OnlyTheNewestFeedsFollowUpRuns) {
  add_snippet("s1", "ab", "AB");
  auto* popup = &hook_shared()->flags.popup_visible;
  key_buffer_clear();
  layer_output_post(LayerOutputRequest{.popup_visible = popup, .output = "ab "});
  // The first feed is in the buffer; its follow-up waits on the clock.
  for (int i = 0; i < 5000 && key_buffer_read() != "ab "; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(key_buffer_read(), "ab ");
  // Within 30 ms: a key that erases the Space before it and feeds nothing.
  // Had the first follow-up run, "ab" would now expand.
  layer_output_post(LayerOutputRequest{.popup_visible = popup, .output = "pgup", .catch_up = true});
  drain();
  EXPECT_EQ(key_buffer_read(), "ab");
  EXPECT_TRUE(deliveries().empty());
}

}  // namespace
}  // namespace keyboard_testing
