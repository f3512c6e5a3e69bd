// Where the popup goes (list heights, the flip, the preview side, window
// corners), its hit rectangles with the 20-point margin, and the page's
// report of them through popup_update_hit_rects.
#include <gtest/gtest.h>

#include "expansion/genius_form.h"
#include "keyboard/modal_mode.h"
#include "mouse_menu/menu_view.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "shell/windows.h"
#include "smart_complete/popup_commands.h"
#include "smart_complete/popup_placement.h"
#include "smart_complete/popup_state.h"
#include "support/fake_mode.h"

namespace quillon::smart_complete {
namespace {

namespace mac = platform::macos;

// What keeps the popup from showing: the genius form, the modes that own the
// keyboard (modal editing, highlight, power-user navigation), the radial menu
// and the mouse menu; the other modes (element hints here) do not.
TEST(PopupPlacement, BusyWhileAModeOrAMenuOwnsTheInput) {
  using quillon::testing::FakeMode;
  using Kind = keyboard::ModalMode::Kind;
  std::string up;
  keyboard::ModalModeList modes;
  for (auto [name, kind] : {std::pair{"highlight", Kind::Layer}, {"madness", Kind::Layer}, {"element_hints", Kind::Overlay},
                            {"power_user", Kind::Layer}, {"radial_menu", Kind::Other}}) {
    auto m = std::make_shared<FakeMode>(name, kind);
    m->is_active = [&up, n = std::string(name)] { return up == n; };
    modes.push_back(m);
  }
  keyboard::modal_modes_set(modes);
  struct Row {
    std::string mode;
    bool busy;
  };
  for (const Row& r : {Row{"", false}, {"highlight", true}, {"madness", true}, {"power_user", true}, {"radial_menu", true},
                       {"element_hints", false}}) {
    up = r.mode;
    EXPECT_EQ(input_modes_busy(), r.busy) << r.mode;
  }
  up.clear();
  mouse_menu::mouse_menu().set_visible_for_testing(true);
  EXPECT_TRUE(input_modes_busy());
  mouse_menu::mouse_menu().set_visible_for_testing(false);
  expansion::genius_form_active().store(true);
  EXPECT_TRUE(input_modes_busy());
  expansion::genius_form_active().store(false);
  EXPECT_FALSE(input_modes_busy());
  keyboard::modal_modes_set({});
}

TEST(PopupPlacement, ListHeights) {
  EXPECT_EQ(popup_list_height(9, true), 9 * 19 + 68);
  EXPECT_EQ(popup_list_height(5, false), 256 + 68);
  EXPECT_EQ(popup_list_height(0, false), 54 + 68);
}

TEST(PopupPlacement, PointAndCornerAnchors) {
  const ScreenBounds wide{0, 0, 2560, 1440};
  struct Case {
    const char* what;
    PopupAnchor anchor;
    PreviewMode preview;
    ScreenBounds screen;
    double scale;
    double x, y;
    const char* side;
    uint8_t flipped;
  } cases[] = {
      {"below the caret", {false, 0, 100, 200, 0, 0}, PreviewMode::Always, wide, 1, 100, 220, "right", 0},
      {"10 points above the bottom: flipped 30 + 330 above", {false, 0, 100, 1430, 0, 0}, PreviewMode::Always, wide, 1,
       100, 1430 - 360, "right", 1},
      {"a caret height shortens the gap", {false, 0, 100, 1430, 20, 0}, PreviewMode::Always, wide, 2, 100,
       1430 - 16 - 330, "right", 1},
      {"500 from the right: the preview goes left", {false, 0, 2060, 100, 0, 0}, PreviewMode::Always, wide, 1,
       2060 - 368, 120, "left", 0},
      {"no room on the left either", {false, 0, 300, 100, 0, 0}, PreviewMode::Always, {0, 0, 700, 900}, 1, 0, 120,
       "right", 0},
      {"without a preview the list stays", {false, 0, 2060, 100, 0, 0}, PreviewMode::Disabled, wide, 1, 2060, 120,
       "right", 0},
      {"top-right corner", {true, 1, 0, 0, 800, 600}, PreviewMode::Always, wide, 1, 800 - 12 - 708, 12, "left", 0},
      {"bottom-left corner", {true, 2, 0, 0, 800, 600}, PreviewMode::Disabled, wide, 1, 12, 600 - 12 - 330, "right",
       1},
  };
  for (const auto& c : cases) {
    LayoutInput in;
    in.anchor = c.anchor;
    in.match_count = 3;
    in.preview = c.preview;
    in.screen = c.screen;
    in.scale = c.scale;
    auto out = popup_layout(in);
    EXPECT_DOUBLE_EQ(out.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(out.y, c.y) << c.what;
    EXPECT_EQ(out.placement.preview_side, c.side) << c.what;
    EXPECT_EQ(out.placement.flipped, c.flipped) << c.what;
  }
}

TEST(PopupPlacement, HitRectanglesFollowTheSideAndTheScale) {
  LayoutInput in;
  in.anchor = {false, 0, 2060, 100, 0, 0};
  in.match_count = 2;
  in.screen = {0, 0, 2560, 1440};
  in.scale = 2;
  auto left = popup_layout(in);
  ASSERT_EQ(left.hit_rects.size(), 2u);
  EXPECT_EQ(left.hit_rects[0].x, 736);  // the list right of the preview and the gap
  EXPECT_EQ(left.hit_rects[0].h, (2 * 54 + 68) * 2);
  EXPECT_EQ(left.hit_rects[1].x, 0);
  EXPECT_EQ(left.origin_px_x, (2060 - 368) * 2);
  in.preview = PreviewMode::Hover;  // not pinned: only the list
  EXPECT_EQ(popup_layout(in).hit_rects.size(), 1u);
}

class HitRects : public ::testing::Test {
 protected:
  void SetUp() override {
    mac::main_thread_set_poster([](std::function<void()> fn) {
      fn();
      return true;
    });
    shell::WindowBuildSpec spec;
    spec.label = kPopupLabel;
    spec.page = "popup.html";
    ASSERT_TRUE(shell::window_build(spec).ok());
    popup_globals().reported_height = 0;
    popup_globals().scale_milli = 2000;
  }
  void TearDown() override {
    smart_complete_hide();
    shell::window_destroy(kPopupLabel);
    popup_globals().scale_milli = 1000;
    mac::main_thread_set_poster(nullptr);
  }
};

TEST_F(HitRects, TheMarginMakesNearClicksHitsAndHeightsOnlyRise) {
  auto& hover = mac::popup_hover_state();
  hover.origin_x = 1000;
  hover.origin_y = 500;
  ASSERT_TRUE(popup_update_hit_rects(nlohmann::json::array({{0, 0, 680, 400}, {700, 10, 720, 660}}), nlohmann::json::array({{0, 0, 680, 108}})).ok());
  EXPECT_EQ(popup_globals().reported_height.load(), 335);  // (670 - 0) / 2, halves up
  EXPECT_FALSE(mac::popup_hit_test(1000, 500)) << "not placed yet";
  hover.placed = true;
  EXPECT_TRUE(mac::popup_hit_test(1000 - 40, 500 - 40)) << "20 points at scale 2, edge inclusive";
  EXPECT_FALSE(mac::popup_hit_test(1000 - 41, 500));
  EXPECT_TRUE(mac::popup_hit_test(1000 + 1420 + 40, 500 + 670 + 40));
  EXPECT_EQ(mac::popup_rect_index_at(1010, 510), 0);
  EXPECT_EQ(mac::popup_rect_index_at(1010, 700), -1);

  ASSERT_TRUE(popup_update_hit_rects(nlohmann::json::array({{0, 0, 10, 100}}), std::nullopt).ok());
  EXPECT_EQ(popup_globals().reported_height.load(), 335) << "a smaller report does not lower it";
  EXPECT_EQ(mac::popup_rect_index_at(1010, 510), 0) << "rows stay without rowRects";

  const nlohmann::json bad[] = {nlohmann::json::array({{1, 2, 3}}), nlohmann::json::array({{1, 2, 3, "4"}}),
                                nlohmann::json{{"x", 1}}, nlohmann::json::array({{0, 0, 1e12, 1}}),
                                nlohmann::json::array({{0, 0, 2.5, 1}}), nlohmann::json::array({{0, 0, 3000000000LL, 1}})};
  for (const auto& b : bad) {
    auto st = popup_update_hit_rects(b, std::nullopt);
    ASSERT_FALSE(st.ok()) << b.dump();
    EXPECT_EQ(st.error(),
              "invalid args `rects` for command `popup_update_hit_rects`: expected a list of [x, y, width, height]");
  }
  EXPECT_FALSE(popup_update_hit_rects(nlohmann::json::array(), nlohmann::json::array({1})).ok());

  smart_complete_hide();
  EXPECT_FALSE(hover.placed.load());
  EXPECT_FALSE(mac::popup_hit_test(1000, 500));
  EXPECT_EQ(popup_globals().reported_height.load(), 0);
}

}  // namespace
}  // namespace quillon::smart_complete
