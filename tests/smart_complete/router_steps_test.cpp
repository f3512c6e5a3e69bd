// The popup's router steps: a fast stroke across the popup sends
// "popup-slash" (and a slow or short one does not), and the smart line
// operations stand aside in editors that have their own.
#include <gtest/gtest.h>

#include <thread>

#include "core/clock.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "mouse_gestures/capture.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "shell/ipc_events.h"
#include "smart_complete/router_steps.h"

#include "fixture.h"

namespace quillon::smart_complete {
namespace {

namespace mac = platform::macos;

class Slash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyboard::keyboard_listener_start().ok());
    core::set_clock(clock_);
    popup_slash_reset();
    auto& hover = mac::popup_hover_state();
    hover.origin_x = 100;
    hover.origin_y = 100;
    mac::popup_hit_rects_set({{0, 0, 340, 200}}, 1.0);
    hover.placed = true;
    flags_.popup_visible = true;
  }
  void TearDown() override {
    mac::popup_hover_reset();
    core::set_clock(nullptr);
  }
  // Moves through the points, 20 ms apart; the slash events sent.
  std::vector<nlohmann::json> stroke(const std::vector<std::pair<double, double>>& points) {
    auto log = shell::event_log_after(0);
    uint64_t seq = log.empty() ? 0 : log.back().seq;
    for (auto [x, y] : points) {
      keyboard::MoveCtx c{x, y, state_, flags_};
      popup_slash_step(c);
      clock_->advance(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < 1000 && !keyboard::hook_worker_pool_idle(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<nlohmann::json> out;
    for (auto& e : shell::event_log_after(seq))
      if (e.name == "popup-slash") out.push_back(e.payload);
    return out;
  }
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  keyboard::HookState state_;
  keyboard::HookFlags flags_;
};

TEST_F(Slash, AFastStrokeAcrossThePopupCutsIt) {
  // Outside above-left, through the list, out below-right: 300 down, 400 across.
  auto sent = stroke({{40, 40}, {150, 150}, {250, 250}, {440, 340}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (nlohmann::json{{"x1", -60}, {"y1", -60}, {"x2", 340}, {"y2", 240}}));
  // Within 800 ms of a slash no new trail starts.
  EXPECT_TRUE(stroke({{40, 40}, {150, 150}, {250, 250}, {440, 340}}).empty());
}

TEST_F(Slash, ShortFlatOrSlowStrokesDoNothing) {
  const auto rest = [this] { clock_->advance(std::chrono::seconds(1)); };  // the trail ages out
  EXPECT_TRUE(stroke({{40, 100}, {150, 150}, {250, 170}, {480, 179}}).empty()) << "79 points of rise";
  rest();
  EXPECT_TRUE(stroke({{40, 40}, {150, 150}, {440, 340}}).empty()) << "fewer than four samples";
  rest();
  // Samples older than 181 ms leave the trail: this stroke starts inside.
  EXPECT_TRUE(stroke({{40, 40}, {150, 150}, {160, 160}, {170, 170}, {180, 180}, {190, 190}, {200, 200}, {210, 210},
                      {220, 220}, {230, 230}, {440, 340}})
                  .empty())
      << "a slow stroke";
  rest();
  flags_.popup_visible = false;
  EXPECT_TRUE(stroke({{40, 40}, {150, 150}, {250, 250}, {440, 340}}).empty()) << "no popup";
  flags_.popup_visible = true;
  rest();
  mouse_gestures::gesture_capture().start(mouse_gestures::GestureTriggerKind::Middle, {}, 40, 40, false);
  EXPECT_TRUE(stroke({{40, 40}, {150, 150}, {250, 250}, {440, 340}}).empty()) << "a gesture capture's stroke";
  mouse_gestures::gesture_capture().force_abort();
  rest();
  EXPECT_EQ(stroke({{40, 40}, {150, 150}, {250, 250}, {440, 340}}).size(), 1u) << "the same stroke, fast";
}

TEST(SmartLineOps, EditorsWithTheirOwnLineCopyAndExcludedApps) {
  struct Case {
    const char* exe;
    std::vector<std::string> excluded;
    bool skip;
  } cases[] = {
      {"code.exe", {}, true},   {"Code.exe", {}, false}, {"notes.exe", {"Notes.EXE"}, true},
      {"notes.exe", {}, false}, {"", {""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(smart_line_ops_skip_for(c.exe, c.excluded), c.skip) << c.exe;
}

class LineOps : public testing::StoreTest {};

TEST_F(LineOps, ControlCAndXAreIntercepted) {
  change_settings([](settings::Settings& s) {
    s.smartEditorToolsEnabled = true;
    s.lineCopyEnabled = true;
    s.lineCutEnabled = true;
  });
  struct Case {
    mac::Key key;
    bool ctrl, shift;
    keyboard::Verdict want;
  } cases[] = {
      {mac::Key::KeyC, true, false, keyboard::Verdict::Swallow},
      {mac::Key::KeyX, true, false, keyboard::Verdict::Swallow},
      {mac::Key::KeyC, true, true, keyboard::Verdict::Continue},
      {mac::Key::KeyC, false, false, keyboard::Verdict::Continue},
      {mac::Key::KeyV, true, false, keyboard::Verdict::Continue},
  };
  for (const auto& k : cases) {
    keyboard::HookState st;
    keyboard::HookFlags flags;
    st.ctrl_held = k.ctrl;
    st.shift_held = k.shift;
    mac::HookEvent e{std::nullopt, {}, mac::KeyPress{k.key}};
    keyboard::KeyCtx c{k.key, e, st, flags};
    EXPECT_EQ(smart_editor_lines_step(c), k.want) << mac::key_debug_text(k.key) << " ctrl=" << k.ctrl
                                                  << " shift=" << k.shift;
  }
  keyboard::hook_worker_pool_wait_idle();
}

}  // namespace
}  // namespace quillon::smart_complete
