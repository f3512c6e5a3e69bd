// The top-level items: which groups appear for which switches, in order,
// the split pairs, summaries, and the item JSON.
#include <gtest/gtest.h>

#include "radial_menu/radial_items.h"
#include "settings/settings.h"

namespace quillon::radial_menu {
namespace {

std::vector<std::string> ids(const std::vector<RadialItem>& items) {
  std::vector<std::string> out;
  for (const auto& it : items) out.push_back(it.id);
  return out;
}

settings::Settings all_on() {
  settings::Settings s;
  s.monitorHandlerEnabled = true;
  s.notesEnabled = true;
  s.radialMenuShowOpenNotes = true;
  s.radialMenuShowNewNote = true;
  s.didivovuvEnabled = true;
  s.didivovuvHotswapsEnabled = true;
  s.activeMonitorProfileId = "m2";
  return s;
}

RadialSources sources(size_t starred = 0) {
  RadialSources src;
  src.monitors = []() -> core::Result<std::vector<RadialMonitor>> {
    return std::vector<RadialMonitor>{{"m1", "Desk", 3, 3, true}, {"m2", "Sofa", 3, 1, true}, {"m3", "Hidden", 1, 1, false}};
  };
  src.starred_notes = [starred]() -> core::Result<size_t> { return starred; };
  return src;
}

TEST(RadialItems, GroupsInOrderAndEachSwitchRemovesItsItem) {
  const settings::Settings s = all_on();
  auto items = radial_quick_settings_items(s, std::nullopt, sources());
  EXPECT_EQ(ids(items), (std::vector<std::string>{"m1", "m2", "qs:expansion", "qs:newline", "qs:didivovuv",
                                                  "qs:smart_editor", "qs:add_to_snippet", "qs:open_notes",
                                                  "qs:new_hotswap"}));
  // Monitor summaries and the active profile.
  EXPECT_EQ(items[0].summary, "3 monitors");
  EXPECT_EQ(items[1].summary, "1/3 active");
  EXPECT_FALSE(items[0].isActive);
  EXPECT_TRUE(items[1].isActive);
  // Toggles read the features' values.
  EXPECT_EQ(items[2].state, "on");  // expansion not disabled
  EXPECT_EQ(items[3].state, "off");
  EXPECT_EQ(items[3].summary, "Currently off");

  struct Case {
    bool settings::Settings::*field;
    std::string gone;
  };
  const Case cases[] = {
      {&settings::Settings::radialMenuIncludeMonitors, "m1"},
      {&settings::Settings::monitorHandlerEnabled, "m1"},
      {&settings::Settings::radialMenuShowExpansionToggle, "qs:expansion"},
      {&settings::Settings::radialMenuShowNewlineToggle, "qs:newline"},
      {&settings::Settings::radialMenuShowDidivovuvToggle, "qs:didivovuv"},
      {&settings::Settings::radialMenuShowSmartEditorToggle, "qs:smart_editor"},
      {&settings::Settings::notesEnabled, "qs:open_notes"},
      {&settings::Settings::didivovuvHotswapsEnabled, "qs:new_hotswap"},
  };
  for (const auto& c : cases) {
    settings::Settings off = s;
    off.*c.field = false;
    auto got = ids(radial_quick_settings_items(off, std::nullopt, sources()));
    EXPECT_EQ(std::count(got.begin(), got.end(), c.gone), 0) << c.gone;
  }
}

TEST(RadialItems, PairsSplitOnlyWhenBothAreOnAndHonourTheDisabledHalf) {
  settings::Settings s = all_on();
  auto both = radial_quick_settings_items(s, std::nullopt, sources());
  const RadialItem& snippet = both[6];
  ASSERT_TRUE(snippet.split);
  EXPECT_EQ(*snippet.split, (RadialSplit{"qs:add_to_snippet", "qs:stash", "New Snippet", "Stash", false}));
  ASSERT_TRUE(both[8].split);
  EXPECT_EQ(both[8].split->outerId, "qs:hs_option");

  for (const std::string disabled : {"qs:add_to_snippet", "qs:stash"}) {
    auto items = radial_quick_settings_items(s, disabled, sources());
    EXPECT_TRUE(items[6].split->disabled) << disabled;
    EXPECT_FALSE(items[8].split->disabled);
  }
  EXPECT_TRUE(radial_quick_settings_items(s, std::string("qs:hs_option"), sources())[8].split->disabled);

  // One switch alone gives that item alone.
  s.radialMenuShowAddToSnippet = false;
  s.radialMenuShowNewHotswap = false;
  s.radialMenuShowOpenNotes = false;
  auto single = radial_quick_settings_items(s, std::nullopt, sources());
  EXPECT_EQ(single[6].id, "qs:stash");
  EXPECT_FALSE(single[6].split);
  EXPECT_EQ(single[7].id, "qs:new_note");
  EXPECT_EQ(single[8].id, "qs:hs_option");
  EXPECT_EQ(single[8].summary, "File selection as a swap");
}

TEST(RadialItems, NotesSummaryCountsStarredNotes) {
  settings::Settings s = all_on();
  s.radialMenuShowNewNote = false;
  const std::pair<size_t, std::string> cases[] = {
      {0, "Jump to Notes view"}, {1, "Opens starred note"}, {4, "4 starred notes"}};
  for (const auto& [n, summary] : cases) {
    auto items = radial_quick_settings_items(s, std::nullopt, sources(n));
    EXPECT_EQ(items[7].summary, summary);
    EXPECT_FALSE(items[7].split);
  }
}

TEST(RadialItems, UnreadableStoresAndEmptyCallPointsDropTheirGroupSilently) {
  settings::Settings s = all_on();
  s.workspaceEnabled = s.quickLaunchEnabled = s.chainsEnabled = true;
  RadialSources src = sources();
  src.monitors = []() -> core::Result<std::vector<RadialMonitor>> { return core::err("unreadable"); };
  auto items = radial_quick_settings_items(s, std::nullopt, src);
  EXPECT_EQ(items.front().id, "qs:expansion");
  // A filled call point joins at its place (workspaces first).
  src.workspaces = [](const settings::Settings&) -> core::Result<std::vector<RadialItem>> {
    return std::vector<RadialItem>{{"w1", "Work", "Empty", "workspace", std::nullopt, "", false, false}};
  };
  src.chains = [](const settings::Settings&) -> core::Result<std::vector<RadialItem>> {
    return std::vector<RadialItem>{{"c1", "Chain", "1 steps", "chain", std::nullopt, "", false, false}};
  };
  items = radial_quick_settings_items(s, std::nullopt, src);
  EXPECT_EQ(items[0].id, "w1");
  EXPECT_EQ(items[1].id, "c1");
}

TEST(RadialItems, JsonKeepsKeyOrderAndEscapesAnyName) {
  RadialItem it{"qs:new_hotswap", "New HS", "Selection as trigger", "quick_setting",
                RadialSplit{"qs:new_hotswap", "qs:hs_option", "New HS", "HS Option", false}, "action", false, false};
  EXPECT_EQ(radial_item_json(it).dump(),
            R"({"id":"qs:new_hotswap","name":"New HS","summary":"Selection as trigger","source":"quick_setting",)"
            R"("isActive":false,"state":"action","hasSubmenu":false,"split":{"innerId":"qs:new_hotswap",)"
            R"("outerId":"qs:hs_option","innerLabel":"New HS","outerLabel":"HS Option","disabled":false}})");
  RadialItem odd{"m\"1", "Desk \"A\" \\ B\nC", "", "monitor", std::nullopt, "", true, false};
  const std::string text = radial_items_json({odd}).dump();
  auto back = nlohmann::json::parse(text);
  EXPECT_EQ(back[0]["name"], "Desk \"A\" \\ B\nC");
  EXPECT_EQ(back[0]["id"], "m\"1");
  EXPECT_FALSE(back[0].contains("split"));
}

}  // namespace
}  // namespace quillon::radial_menu
