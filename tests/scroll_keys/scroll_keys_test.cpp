// Scroll keys through the keyboard pipeline with the mode registered: the
// shortcut arms, the up and down keys scroll the frontmost application on
// the host (smoothly, on the manual clock), other keys go on to the typing
// stage, Escape disarms.
#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "keyboard/modal_mode.h"
#include "platform/macos/inject/synthetic_input.h"
#include "scroll_keys/modal_entry.h"
#include "scroll_keys/scroll_keys.h"

namespace keyboard_testing {
namespace {

namespace host = platform::host;
using namespace quillon::scroll_keys;
using std::chrono::milliseconds;

class ScrollKeys : public DesktopPipelineTest {
 protected:
  void SetUp() override {
    DesktopPipelineTest::SetUp();
    scroll_keys_disarm_job();
    modal_modes_set({scroll_keys_modal_mode()});
  }
  void TearDown() override {
    scroll_keys_disarm_job();
    DesktopPipelineTest::TearDown();
  }
  std::vector<std::string> scroll_input(int32_t pid) {
    std::vector<std::string> out;
    const auto app = host::apps_by_pid(pid);
    if (!app) return out;
    for (const auto& line : app->input)
      if (line.starts_with("scroll ")) out.push_back(line);
    return out;
  }
  // The host's input pipeline delivers posted events on its own thread.
  bool host_input_reaches(int32_t pid, size_t n) {
    for (int i = 0; i < 2000 && scroll_input(pid).size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return scroll_input(pid).size() >= n;
  }
};

TEST_F(ScrollKeys, ArmScrollPassOtherKeysAndDisarm) {
  const int32_t pid = launch("");
  change_settings([](settings::Settings& s) {
    s.scrollKeysEnabled = true;
    s.scrollKeysShortcut = "Ctrl+Alt+S";
    s.scrollKeysDistance = 360;
  });
  EXPECT_FALSE(press(Key::KeyE, "e"));  // not armed: typing
  release(Key::KeyE);
  ASSERT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyS));
  ASSERT_TRUE(scroll_keys_armed());
  EXPECT_EQ(scroll_keys_amount(), 360);

  // Up: twelve posts of 30 (10 pixels each) over 144 ms.
  const auto start = clock_->now();
  EXPECT_TRUE(press(Key::KeyE, "e"));
  EXPECT_TRUE(release(Key::KeyE));
  settle();
  EXPECT_TRUE(host_input_reaches(pid, 1));
  EXPECT_EQ(scroll_input(pid), std::vector<std::string>{"scroll 0,10"});
  drain();
  EXPECT_TRUE(host_input_reaches(pid, 12));
  EXPECT_EQ(scroll_input(pid), std::vector<std::string>(12, "scroll 0,10"));
  EXPECT_GE(clock_->now() - start, milliseconds(144));
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());

  // Down scrolls back; other keys go on to the typing stage.
  EXPECT_TRUE(press(Key::KeyD, "d"));
  release(Key::KeyD);
  drain();
  EXPECT_TRUE(host_input_reaches(pid, 24));
  EXPECT_EQ(scroll_input(pid).back(), "scroll 0,-10");
  key_buffer_clear();
  EXPECT_FALSE(press(Key::KeyX, "x"));
  release(Key::KeyX);
  EXPECT_EQ(key_buffer_read(), "x");

  // Escape disarms; its release is the mode's too.
  EXPECT_TRUE(press(Key::Escape));
  drain();
  EXPECT_TRUE(release(Key::Escape));
  EXPECT_FALSE(scroll_keys_armed());
  EXPECT_FALSE(press(Key::KeyE, "e"));
  release(Key::KeyE);

  // A distance of 0 scrolls by 1; the settings update ends the mode when it
  // switches scroll keys off.
  change_settings([](settings::Settings& s) { s.scrollKeysDistance = 0; });
  ASSERT_TRUE(chord({Key::ControlLeft, Key::Alt}, Key::KeyS));
  EXPECT_EQ(scroll_keys_amount(), 1);
  scroll_keys_force_exit();
  EXPECT_FALSE(scroll_keys_armed());
}

}  // namespace
}  // namespace keyboard_testing
