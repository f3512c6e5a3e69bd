// The radial menu on the program's own ports, reaching this device's
// workspace profiles: the group, the app-profile submenu and the apply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../workspace/fixture.h"
#include "lib/wiring.h"
#include "radial_menu/radial_menu.h"
#include "settings/settings.h"

namespace quillon::lib {
namespace {

using nlohmann::json;

class RadialWorkspaces : public workspace::testing::WorkspaceTest {
 protected:
  std::unique_ptr<radial_menu::RadialMenu> menu_with_recorders() {
    auto p = radial_ports();
    p.out = [this](const std::string& l) { out.push_back(l); };
    p.err = [this](const std::string& l) { err.push_back(l); };
    p.hook = [this](const std::string& f, const json& args) { hooks.emplace_back(f, args); };
    p.window_ensure = [] { return true; };
    return std::make_unique<radial_menu::RadialMenu>(std::move(p));
  }
  std::vector<std::string> out, err;
  std::vector<std::pair<std::string, json>> hooks;
};

TEST_F(RadialWorkspaces, GroupSubmenuAndApplyReachTheStore) {
  json two = profile("two", "fp");
  two["appProfiles"].push_back(
      {{"id", "ap-mail"}, {"name", "Mail"},
       {"monitorCells", json::array({{{"monitorId", "display-1"},
                                      {"cells", json::array({{{"row", 0}, {"col", 0}, {"exeName", "m"}}})}}})}});
  two["activeAppProfileId"] = "ap-mail";
  json hidden = profile("hidden", "fp");
  hidden["showInRadial"] = false;
  write(json{{"profiles", json::array({profile("one", "fp"), two, hidden, profile("theirs", "other")})}}.dump());

  auto made = menu_with_recorders();
  auto& menu = *made;
  EXPECT_EQ(menu.missing(), std::vector<std::string>{});
  settings::Settings s;
  s.workspaceEnabled = true;
  s.radialMenuIncludeWorkspaces = true;
  s.activeWorkspaceProfileId = "two";
  std::vector<radial_menu::RadialItem> group;
  for (auto& item : menu.items(s, std::nullopt))
    if (item.source == "workspace") group.push_back(item);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0], (radial_menu::RadialItem{"one", "n-one", "2x2, 0 apps", "workspace", std::nullopt, "", false, false}));
  EXPECT_EQ(group[1], (radial_menu::RadialItem{"two", "n-two", "2x2, 0 apps · 2 profiles ▸", "workspace", std::nullopt,
                                               "", true, true}));
  s.workspaceEnabled = false;
  for (auto& item : menu.items(s, std::nullopt)) EXPECT_NE(item.source, "workspace") << item.id;

  // The submenu lists the workspace's app profiles; another device's
  // profile opens nothing.
  menu.workspace_submenu_job("theirs");
  EXPECT_TRUE(hooks.empty());
  menu.workspace_submenu_job("two");
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].first, "radialInit");
  const json& sub = hooks[0].second[0];
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[1]["id"], "ap-mail");
  EXPECT_EQ(sub[1]["summary"], "1 app");
  EXPECT_EQ(sub[1]["isActive"], true);
  ASSERT_EQ(menu.entries().size(), 2u);
  EXPECT_EQ(menu.entries()[1].parent, std::optional<std::string>("two"));

  // Applying answers this platform's refusal; an unknown profile is named.
  menu.dispatch("workspace", "one", std::nullopt, false);
  menu.dispatch("workspace", "theirs", std::nullopt, false);
  menu.dispatch("app_profile", "ap-mail", std::string("two"), false);
  EXPECT_EQ(out, (std::vector<std::string>{"[RadialMenu] Submenu: 2 app profiles for workspace 'n-two'",
                                           "[RadialMenu] Applying workspace profile: one",
                                           "[RadialMenu] Applying workspace profile: theirs",
                                           "[RadialMenu] Applying app profile 'ap-mail' for workspace 'two'"}));
  EXPECT_EQ(err, (std::vector<std::string>{
                     "[RadialMenu] Workspace apply failed: Workspaces are only supported on Windows",
                     "[RadialMenu] Workspace profile not found",
                     "[RadialMenu] Workspace apply failed: Workspaces are only supported on Windows"}));
}

}  // namespace
}  // namespace quillon::lib
