// The jump to the end of an expansion: the tab end-of-line state, and
// Shift+Tab after a snippet that left the caret inside its text, on the
// host's desktop.
#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "indicators/indicators.h"

namespace keyboard_testing {
namespace {

using namespace quillon::indicators;
namespace host = platform::host;

class TabEolJump : public DesktopPipelineTest {
 protected:
  void SetUp() override {
    DesktopPipelineTest::SetUp();
    tab_eol_indicator_reset();
  }
};

TEST(TabEol, HideWaitsForBothActivityFlagsAndEscapeAnswersItsSteps) {
  auto& s = tab_eol_state();
  s.shown = true;
  s.tab_action_active = true;
  tab_eol_indicator_hide();
  EXPECT_TRUE(s.shown.load());
  uint64_t g = s.generation.load();
  tab_eol_indicator_reset();
  EXPECT_FALSE(s.shown.load());
  EXPECT_GT(s.generation.load(), g);

  s.escape_steps = 3;
  s.escape_pid = 0;
  EXPECT_FALSE(smart_editor_escape_take().has_value());  // no escape pending
  s.escape_active = true;
  EXPECT_EQ(smart_editor_escape_take(), 3u);
  EXPECT_FALSE(s.escape_active.load());
  s.escape_steps = 0;
  s.escape_active = true;
  EXPECT_FALSE(smart_editor_escape_take().has_value());
}

TEST_F(TabEolJump, ShiftTabJumpsToTheEndOfACursorSnippet) {
  const int32_t pid = launch("sig");
  add_snippet("s1", "sig", "Best{{cursor}} regards");
  deliver_ = [](std::string_view text, uint64_t n) { return expansion::cursor_expansion_run(text, n); };
  before_advance_ = host_sync;
  const uint64_t generation = tab_eol_state().generation.load();
  EXPECT_EQ(type("sig "), " ");
  drain();
  host_sync();
  ASSERT_EQ(host::apps_by_pid(pid)->text, "Best regards");
  EXPECT_EQ(host::apps_by_pid(pid)->selection_start, 4u);
  EXPECT_TRUE(tab_eol_state().escape_active.load());
  EXPECT_EQ(tab_eol_state().escape_steps.load(), 8u);
  EXPECT_GT(tab_eol_state().generation.load(), generation);
  press(Key::ShiftLeft);
  EXPECT_TRUE(press(Key::Tab));
  release(Key::Tab);
  release(Key::ShiftLeft);
  drain();
  host_sync();
  EXPECT_EQ(host::apps_by_pid(pid)->selection_start, 12u);
  EXPECT_EQ(host::apps_by_pid(pid)->selection_end, 12u);
  EXPECT_FALSE(tab_eol_state().escape_active.load());
  // Taken once: a second Shift+Tab passes.
  press(Key::ShiftLeft);
  EXPECT_FALSE(press(Key::Tab));
  release(Key::Tab);
  release(Key::ShiftLeft);
}

}  // namespace
}  // namespace keyboard_testing
