// Mouse keys: the label tables, narrowing a 1920 × 1080 desktop to a cell
// and acting at its centre, depth limits, the grid-too-large refusal, and
// the key map's exits and letters in typing order.
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyboard/hook_key_press.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_mode.h"
#include "mouse_keys/modal_entry.h"
#include "mouse_keys/mouse_keys.h"
#include "settings/settings.h"
#include "support/console_capture.h"

namespace quillon::mouse_keys {
namespace {

using platform::macos::Key;

struct Recorder {
  std::vector<std::string> log;
  MouseKeysPorts ports() {
    return {
        [] { return GridRect{0, 0, 1920, 1080}; },
        [this](const GridRect& r, uint32_t rows, uint32_t cols, const std::vector<std::string>& labels, int level) {
          log.push_back("draw " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                        std::to_string(r.height) + " " + std::to_string(rows) + "x" + std::to_string(cols) + " " +
                        std::to_string(labels.size()) + " L" + std::to_string(level));
        },
        [this](const std::string& k) { log.push_back("pending " + k); },
        [this] { log.push_back("clear"); },
        [this](const std::string& action, int32_t x, int32_t y) -> core::Status {
          log.push_back(action + " " + std::to_string(x) + "," + std::to_string(y));
          return {};
        },
    };
  }
};

settings::Settings config(uint32_t rows = 3, uint32_t cols = 9, uint32_t depth = 2, bool caps = false,
                          std::string action = "left_click") {
  settings::Settings s;
  s.mouseKeysEnabled = true;
  s.mouseKeysShortcut = "Alt+M";
  s.mouseKeysRows = rows;
  s.mouseKeysCols = cols;
  s.mouseKeysDepth = depth;
  s.mouseKeysCapitalized = caps;
  s.mouseKeysAction = std::move(action);
  return s;
}

TEST(MouseKeysLabels, OneAndTwoKeyTables) {
  auto a24 = mouse_keys_alphabet(false);
  ASSERT_EQ(a24.size(), 24u);
  std::string joined;
  for (auto& l : a24) joined += l;
  EXPECT_EQ(joined, "QWERTYUOPASDFGHJLZXCVBNM");
  auto a48 = mouse_keys_alphabet(true);
  ASSERT_EQ(a48.size(), 48u);
  EXPECT_EQ(a48[0], "q");
  EXPECT_EQ(a48[1], "Q");
  EXPECT_EQ(a48[47], "M");

  struct Case {
    uint32_t rows, cols;
    bool caps;
    size_t index;
    const char* label;
  } cases[] = {
      {3, 8, false, 0, "Q"},   {3, 8, false, 23, "M"},  // 24 cells: one key each
      {3, 9, false, 0, "QQ"},  {3, 9, false, 1, "QW"},  {3, 9, false, 23, "QM"},
      {3, 9, false, 24, "WQ"}, {3, 9, false, 26, "WE"},  // 27 cells: two keys
      {6, 8, true, 47, "M"},   {7, 7, true, 48, "Qq"},   // 48 labels with capitals
  };
  for (const auto& c : cases) {
    auto labels = mouse_keys_labels(c.rows, c.cols, c.caps);
    ASSERT_EQ(labels.size(), static_cast<size_t>(c.rows) * c.cols);
    EXPECT_EQ(labels[c.index], c.label) << c.rows << "x" << c.cols << " #" << c.index;
  }
}

TEST(MouseKeys, WThenENarrowsTheDesktopAndClicksAtTheCellCentre) {
  Recorder rec;
  MouseKeys keys(rec.ports());
  keys.open(config());
  ASSERT_TRUE(keys.active());
  keys.handle_key('w');
  EXPECT_EQ(keys.pending(), 'W');
  keys.handle_key('e');
  // Cell 26: row 2, column 8 of 213 × 360 cells.
  EXPECT_EQ(keys.rect(), (GridRect{1704, 720, 213, 360}));
  EXPECT_EQ(keys.level(), 1);
  keys.handle_key('q');
  keys.handle_key('q');  // cell 0 of the 23 × 120 second grid
  EXPECT_FALSE(keys.active());
  EXPECT_EQ(keys.level(), 0);
  const std::vector<std::string> want = {
      "draw 0,0 1920x1080 3x9 27 L0", "pending W", "draw 1704,720 213x360 3x9 27 L1", "pending Q", "clear",
      "left_click 1715,780"};
  EXPECT_EQ(rec.log, want);
}

TEST(MouseKeys, DepthCapitalsNonLabelsAndTheCellLimit) {
  {  // depth 0 acts after the first choice; "move" moves
    Recorder rec;
    MouseKeys keys(rec.ports());
    keys.open(config(3, 8, 0, false, "move"));
    keys.handle_key('q');
    EXPECT_FALSE(keys.active());
    EXPECT_EQ(rec.log.back(), "move 120,180");
  }
  {  // depth 5 counts as 3
    Recorder rec;
    MouseKeys keys(rec.ports());
    keys.open(config(3, 8, 5, false, "right_click"));
    for (char c : {'q', 'q', 'q'}) keys.handle_key(c);
    EXPECT_FALSE(keys.active());
    EXPECT_EQ(rec.log.back().rfind("right_click ", 0), 0u);
  }
  {  // with capitals q and Q are different cells; without, the same
    Recorder rec;
    MouseKeys keys(rec.ports());
    keys.open(config(6, 8, 2, true));
    keys.handle_key('Q');
    EXPECT_EQ(keys.rect(), (GridRect{240, 0, 240, 180}));
    MouseKeys plain(rec.ports());
    plain.open(config(3, 8, 2, false));
    plain.handle_key('q');
    EXPECT_EQ(plain.rect(), (GridRect{0, 0, 240, 360}));
  }
  {  // a key that is no label leaves nothing pending: the next starts anew
    Recorder rec;
    MouseKeys keys(rec.ports());
    keys.open(config());
    keys.handle_key('w');
    keys.handle_key('k');
    EXPECT_FALSE(keys.pending());
    keys.handle_key('w');
    keys.handle_key('e');
    EXPECT_EQ(keys.level(), 1);
  }
  {  // 26 × 26 needs 676 cells: 24 labels give 576
    Recorder rec;
    MouseKeys keys(rec.ports());
    quillon::testing::ConsoleCapture out;
    keys.open(config(26, 26));
    EXPECT_FALSE(keys.active());
    EXPECT_NE(out.out().find("[MouseKeys] grid exceeds 576 cells, aborting activation"), std::string::npos);
    keys.open(config(26, 26, 2, true));
    EXPECT_TRUE(keys.active());
    keys.exit();
    EXPECT_FALSE(keys.active());
    EXPECT_EQ(rec.log.back(), "clear");
  }
}

TEST(MouseKeysMode, KeysArriveInTypingOrderAndExitsLeave) {
  Recorder rec;
  MouseKeys keys(rec.ports());
  auto mode = mouse_keys_modal_mode(keys);
  keyboard::modal_modes_set({mode});
  const auto s = config();
  auto press = [&](Key k, bool shift = false, bool alt = false) {
    keyboard::KeyPressArgs a;
    a.key = k;
    a.shift = shift;
    a.alt = alt;
    return mode->handle_key(a, s);
  };
  // Inactive: only the shortcut is claimed.
  EXPECT_FALSE(press(Key::KeyW));
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  EXPECT_TRUE(press(Key::KeyM, false, true));
  auto flush = [] { keyboard::hook_worker_pool_wait_idle(); };
  flush();
  ASSERT_TRUE(keys.active());
  // Many two-key labels typed quickly reach the grid in order.
  EXPECT_TRUE(press(Key::KeyW));
  EXPECT_TRUE(press(Key::KeyE));
  flush();
  EXPECT_EQ(keys.rect(), (GridRect{1704, 720, 213, 360}));
  // A digit is no label: it drops the pending W, and W E starts afresh.
  EXPECT_TRUE(press(Key::KeyW));
  EXPECT_TRUE(press(Key::Num5));
  flush();
  EXPECT_FALSE(keys.pending());
  EXPECT_TRUE(press(Key::KeyK));  // K leaves, never moving the pointer
  flush();
  EXPECT_FALSE(keys.active());
  EXPECT_EQ(rec.log.back(), "clear");
  {  // Letters typed before the open has run are the grid's, not the application's.
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    keyboard::modal_serial_post([held] { held.wait(); });  // the serial worker is busy
    EXPECT_TRUE(press(Key::KeyM, false, true));
    EXPECT_TRUE(press(Key::KeyW));
    EXPECT_TRUE(press(Key::KeyE));
    release.set_value();
    flush();
    ASSERT_TRUE(keys.active());
    EXPECT_EQ(keys.rect(), (GridRect{1704, 720, 213, 360}));
    EXPECT_TRUE(press(Key::KeyK));
    flush();
    EXPECT_FALSE(keys.active());
  }
  settings::Settings off = s;
  off.mouseKeysEnabled = false;
  keyboard::KeyPressArgs shortcut;
  shortcut.key = Key::KeyM;
  shortcut.alt = true;
  EXPECT_FALSE(mode->handle_key(shortcut, off));
  keyboard::modal_modes_set({});
}

}  // namespace
}  // namespace quillon::mouse_keys
