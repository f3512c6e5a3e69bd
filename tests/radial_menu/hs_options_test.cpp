// "HS Option": the candidates for the selection, the submenu, and filing
// the selection onto the chosen hotswap. The hotswap pair is the menu's
// sixth item (sector 5 of 6, centred at 330°), its outer half "HS Option".
#include "fixture.h"

namespace quillon::radial_menu::testing {
namespace {

using didivovuv_hotswaps::Hotswap;

class HsOption : public RadialFixture {
 protected:
  HsOption() {
    settings->didivovuvEnabled = true;
    settings->didivovuvHotswapsEnabled = true;
    selection = std::string("  Hello World ");
    for (int i = 0; i < 30; ++i) {
      Hotswap h;
      h.id = "h" + std::to_string(i);
      h.trigger = "other " + std::to_string(i);
      h.updatedAt = "2026-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      hotswap_list.push_back(h);
    }
    hotswap_list[3].trigger = "hello world";
    hotswap_list[20].trigger = "HELLO  world";
    hotswap_list[20].enabled = false;
  }
  void open_submenu() {
    show_at_center();
    hover(330, 0.4);
    menu().select();
    drain();
  }
};

TEST_F(HsOption, MatchingHotswapsComeFirstAndTheListIsCut) {
  auto list = menu().hs_option_candidates(kHsOptionRadialMax);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 11u);
  EXPECT_EQ((*list)[0].id, "h20");  // matching, most recently updated
  EXPECT_EQ((*list)[0].summary, "no options yet · matches · off");
  EXPECT_EQ((*list)[1].id, "h3");
  EXPECT_EQ((*list)[2].id, "h29");  // then the rest, newest first
  EXPECT_TRUE(has_log("hs option: 30 candidates (2 matching), showing 11, chars=11"));
  for (const auto& l : logs) EXPECT_EQ(l.find("Hello"), std::string::npos) << l;
}

TEST_F(HsOption, EmptySelectionOrNoHotswapsBringsTheMenuBackWithTheHalfDisabled) {
  selection = std::string("   ");
  open_submenu();
  EXPECT_TRUE(has_log("hs option: empty selection"));
  ASSERT_TRUE(menu().visible());
  EXPECT_TRUE(menu().entries()[5].split->disabled);
  EXPECT_EQ(cues, std::vector<bool>{false});

  selection = std::string("text");
  hotswap_list.clear();
  EXPECT_FALSE(menu().hs_option_candidates(kHsOptionRadialMax));
  EXPECT_TRUE(has_log("hs option: no hotswaps to file onto"));
}

TEST_F(HsOption, ChoosingACandidateFilesTheSelectionOnceAndSaysSoTheSecondTime) {
  for (int round = 0; round < 2; ++round) {
    open_submenu();
    ASSERT_TRUE(menu().visible());
    auto entries = menu().entries();
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].id, "qs:new_hotswap");
    EXPECT_EQ(entries[1].id, "h20");
    EXPECT_EQ(menu().trigger_mode(), "toggle");
    // Sector 1 of 12 holds h20.
    hover(45, 0.3);
    ASSERT_EQ(menu().hovered_index(), 1);
    menu().select();
    drain();
    EXPECT_FALSE(menu().visible());
  }
  ASSERT_EQ(hotswap_list[20].swaps.size(), 1u);
  EXPECT_EQ(hotswap_list[20].swaps[0].replacement, "Hello World");
  EXPECT_TRUE(has_log("hs option: filed onto h20 (1 swaps now)"));
  EXPECT_TRUE(has_log("hs option: already on h20"));
  EXPECT_EQ(pops, (std::vector<HsPop>{HsPop::Added, HsPop::AlreadyThere}));
  EXPECT_EQ(emits.size(), 1u);  // "hotswaps-changed" after the first filing only
}

TEST_F(HsOption, AShowBetweenListingAndChoiceFilesNothing) {
  // The menu is shown again while the submenu reads the selection.
  during_selection_read = [this] { menu().show(500, 500); };
  open_submenu();
  ASSERT_EQ(menu().entries().size(), 12u);
  hover(45, 0.3);
  menu().select();
  drain();
  EXPECT_TRUE(has_log("hs option: discarded stale pending selection"));
  EXPECT_TRUE(has_log("hs option: commit with no pending selection"));
  EXPECT_TRUE(hotswap_list[20].swaps.empty());
  EXPECT_TRUE(pops.empty());
}

}  // namespace
}  // namespace quillon::radial_menu::testing
