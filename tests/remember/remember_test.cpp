// Remember's routing through the keyboard pipeline: the capture it starts
// (which only reports that it is unavailable here), and Control + middle
// press showing the viewer, on the manual clock.
#include <gtest/gtest.h>

#include <fstream>

#include "desktop_fixture.h"
#include "remember/remember.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

using namespace quillon::remember;
using std::chrono::milliseconds;

class Remember : public DesktopPipelineTest {
 protected:
  void SetUp() override {
    DesktopPipelineTest::SetUp();
    remember_reset_for_testing();
  }
};

TEST_F(Remember, CaptureReportsFailure100MsAfterTheFlash) {
  quillon::testing::ConsoleCapture console;
  remember_flash(100, 100);  // no flash window here: the capture still runs
  EXPECT_TRUE(remember_capture_running().load());
  settle();
  clock_->advance(milliseconds(99));
  settle();
  EXPECT_TRUE(events("remember-captured").empty());
  drain();
  const nlohmann::json failed = {{"success", false}, {"error", "Remember screenshot is only supported on Windows"}};
  EXPECT_EQ(events("remember-captured"), std::vector<nlohmann::json>{failed});
  EXPECT_EQ(quillon::shell::event_log_after(0).back().payload_text,
            R"({"success":false,"error":"Remember screenshot is only supported on Windows"})")
      << "the members in their order";
  EXPECT_FALSE(remember_capture_running().load());
  EXPECT_EQ(console.err(), "[Remember] Capture failed: Remember screenshot is only supported on Windows\n");
}

TEST_F(Remember, ControlMiddlePressShowsTheOverlayAfter500MsUnlessControlCameUpFirst) {
  const auto shot = data_dir() / "remember_screenshot.png";
  std::ofstream(shot) << "png";
  const RememberSettings on{true, "double_middle_click"};
  HookShared* shared = hook_shared();
  ASSERT_NE(shared, nullptr);
  auto middle = [&](bool ctrl, const std::optional<RememberSettings>& rs) {
    HookState st;
    st.ctrl_held = ctrl;
    ButtonCtx c{platform::macos::Button::Middle, st, shared->flags};
    return remember_middle_button(c, rs);
  };
  {
    quillon::testing::ConsoleCapture console;
    EXPECT_EQ(middle(true, on), Verdict::Swallow);
    drain();
    EXPECT_TRUE(remember_overlay_shown());
    press(Key::ControlLeft);
    release(Key::ControlLeft);  // the Control release hides the viewer
    EXPECT_FALSE(remember_overlay_shown());
    EXPECT_EQ(console.out(), "[Remember] Showing overlay\n[Remember] Hiding overlay\n");
  }
  {
    quillon::testing::ConsoleCapture console;
    EXPECT_EQ(middle(true, on), Verdict::Swallow);
    settle();
    clock_->advance(milliseconds(300));
    press(Key::ControlLeft);
    release(Key::ControlLeft);
    drain();
    EXPECT_FALSE(remember_overlay_shown());
    EXPECT_EQ(console.out(), "");
  }
  // Nothing happens with Remember off, unreadable settings or no screenshot.
  EXPECT_EQ(middle(true, RememberSettings{false, "double_middle_click"}), Verdict::Continue);
  EXPECT_EQ(middle(true, std::nullopt), Verdict::Continue);
  std::filesystem::remove(shot);
  EXPECT_EQ(middle(true, on), Verdict::Continue);
  // Without Control, a second middle press within 500 ms at the same place
  // starts the capture.
  quillon::testing::ConsoleCapture console;
  EXPECT_EQ(middle(false, on), Verdict::Continue);
  clock_->advance(milliseconds(200));
  EXPECT_EQ(middle(false, on), Verdict::Swallow);
  drain();
  EXPECT_NE(console.out().find("[Remember] Double middle-click - capturing screenshot\n"), std::string::npos);
  EXPECT_EQ(events("remember-captured").size(), 1u);
}

}  // namespace
}  // namespace keyboard_testing
