// The worker on a host application: the activation walks and draws, a typed
// label presses or clicks the control, and picks that no longer match are
// refused.
#include <gtest/gtest.h>

#include <thread>

#include "desktop_session_log.h"
#include "element_hints/activate.h"
#include "element_hints/hints.h"
#include "element_hints/worker.h"
#include "fixture.h"
#include "host_tree.h"
#include "windows/window_numbers.h"
#include "platform/host/apps.h"
#include "platform/host/displays.h"
#include "platform/host/event_post.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "shell/windows.h"
#include "windows/window_access.h"

using namespace quillon;
using namespace quillon::element_hints;
using namespace std::chrono_literals;
using quillon::testing::el;

namespace {

class Worker : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::EventRecorder events_;

  void SetUp() override {
    element_hints_reset_for_testing();
    windows::on_window_ready({{"label", kOverlayLabel}});
    ASSERT_TRUE(element_hints_worker_start());
  }
  void TearDown() override {
    element_hints_clear();
    settle();
    element_hints_worker_stop();
    platform::host::apps_reset();
  }

  // The worker has handled every message, and the host every event the
  // worker posted: a click reaches the application on the host's own
  // thread, after the worker has moved on.
  static void settle() {
    for (int i = 0; i < 2000 && !element_hints_worker_idle(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(platform::host::event_wait_processed(platform::host::event_post_last_ticket()));
  }

  // Activates on the front application and returns the drawing's items.
  nlohmann::json activate() {
    EXPECT_TRUE(element_hints_activate(quillon::testing::test_app()));
    settle();
    for (const auto& e : events_.events())
      if (e.event == "element-hints-draw") return e.payload["items"];
    return nlohmann::json::array();
  }

  std::vector<std::string> input() {
    auto app = platform::host::apps_frontmost();
    return app ? app->input : std::vector<std::string>{};
  }

  void type(const std::string& label) {
    for (char c : label) element_hints_key(static_cast<unsigned char>(c));
    settle();
  }
};

TEST_F(Worker, TypingALabelPressesTheControlOrClicksATextField) {
  quillon::testing::launch_tree("com.example.form", {el("AXButton", 200, 200, 80, 20, "Save"),
                                                     el("AXTextField", 200, 300, 200, 20, "Name")});
  auto items = activate();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["label"], "A");
  EXPECT_EQ(items[0]["rect"], nlohmann::json({200, 200, 80, 20}));
  EXPECT_TRUE(element_hints_drawn_generation(element_hints_generation()));

  const uint64_t before = windows::window_numbers_gen();
  type("A");
  EXPECT_EQ(input(), std::vector<std::string>{"press AXButton Save"});
  EXPECT_EQ(windows::window_numbers_gen(), before + 1);

  activate();
  type("S");
  EXPECT_EQ(input().back(), "click left 300,310");

  // Right-click mode: the mode travels with the pick.
  activate();
  element_hints_cycle_mode();
  element_hints_cycle_mode();
  type("A");
  EXPECT_EQ(input().back(), "click right 240,210");
  EXPECT_EQ(quillon::testing::occurrences(log_.text(), "pick refused"), 0);
}

TEST_F(Worker, AControlThatDoesNotAnswerPressGetsALeftClick) {
  auto link = el("AXLink", 400, 150, 40, 10, "More");
  link.pressable = false;
  quillon::testing::launch_tree("com.example.links", {link});
  activate();
  type("A");
  EXPECT_EQ(input(), std::vector<std::string>{"click left 420,155"});
}

TEST_F(Worker, PicksThatNoLongerMatchAreRefusedWithTheirReason) {
  const int32_t number = quillon::testing::launch_tree("com.example.gone", {el("AXButton", 200, 200, 80, 20, "Go")});
  auto items = activate();
  ASSERT_EQ(items.size(), 1u);
  const std::array<int32_t, 4> rect{200, 200, 80, 20};
  struct Case {
    PickMessage pick;
    const char* reason;
  } cases[] = {
      {{5, rect, 0}, "index-gone"},
      {{0, {200, 201, 80, 20}, 0}, "set-changed"},
  };
  for (const auto& c : cases) {
    element_hints_handle(c.pick);
    EXPECT_EQ(log_.count(kLogTarget, std::string("pick refused: ") + c.reason), 1) << c.reason;
  }
  // The window's content is gone: the element cannot be read any more.
  ASSERT_TRUE(platform::host::apps_window_close(number));
  element_hints_handle(PickMessage{0, rect, 0});
  EXPECT_EQ(log_.count(kLogTarget, "pick refused: element-gone"), 1);
  auto app = platform::host::apps_list();
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].input, std::vector<std::string>{"close " + std::to_string(number)});  // nothing pressed
}

TEST_F(Worker, NoFrontWindowAbortsWithItsLine) {
  EXPECT_FALSE(element_hints_activate(quillon::testing::test_app()));
  EXPECT_EQ(log_.count(kLogTarget, "no foreground window, aborting activate"), 1);
  EXPECT_FALSE(element_hints_active());
  // This program in front, with one of its own windows focused, is no
  // target either.
  const auto parts = platform::macos::desktop_parts();
  auto own = parts;
  own.own_focused_window_number = []() -> std::optional<int32_t> { return 4242; };
  platform::macos::desktop_connect(own);
  quillon::testing::launch_tree("com.example.behind", {el("AXButton", 200, 200, 80, 20, "Save")});
  platform::host::apps_own_activate();
  EXPECT_FALSE(element_hints_activate(quillon::testing::test_app()));
  platform::macos::desktop_connect(parts);
  EXPECT_EQ(log_.count(kLogTarget, "no foreground window, aborting activate"), 2);
  EXPECT_FALSE(element_hints_active());
}

TEST_F(Worker, TheOverlayCoversTheDesktopInPoints) {
  platform::host::HostDisplay retina;
  retina.frame = {0, 0, 1440, 900};
  retina.scale = 2.0;
  platform::host::HostDisplay side;
  side.frame = {1440, -100, 1280, 1024};
  ASSERT_TRUE(platform::host::displays_replace({retina, side}).ok());
  platform::macos::display_cache_clear();
  quillon::testing::launch_tree("com.example.form", {el("AXButton", 200, 200, 80, 20, "Save")});
  activate();
  auto overlay = shell::window_find(kOverlayLabel);
  ASSERT_TRUE(overlay);
  const auto f = overlay->frame();
  EXPECT_EQ((std::array<int32_t, 4>{f.x, f.y, f.width, f.height}), (std::array<int32_t, 4>{0, -100, 2720, 1024}));
  platform::host::displays_reset();
  platform::macos::display_cache_clear();
}

TEST_F(Worker, AWindowWithoutControlsDrawsEmptyAndLogsItsRecord) {
  quillon::testing::launch_tree("com.example.empty", {el("AXStaticText", 200, 200, 80, 20, "Hello")});
  element_hints_stamp();
  activate();
  std::vector<std::string> names;
  for (const auto& e : events_.events()) names.push_back(e.event);
  EXPECT_NE(std::find(names.begin(), names.end(), "element-hints-empty"), names.end());
  element_hints_clear();
  EXPECT_EQ(quillon::testing::occurrences(log_.text(), "[element-hints] activation gen="), 1);
  const std::string text = log_.text();
  EXPECT_NE(text.find("outcome=empty exe=com.example.empty class=com.example.empty key_to_activate=0ms"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("overlay_shown=true walk_start=+"), std::string::npos);
}

}  // namespace
