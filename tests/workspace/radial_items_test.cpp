// The radial menu's workspace items and the app-profile submenu.
#include "fixture.h"
#include "support/console_capture.h"
#include "workspace/radial_items.h"

namespace quillon::workspace {
namespace {

using nlohmann::json;
using Radial = testing::WorkspaceTest;

TEST_F(Radial, WorkspaceItemsAndTheirSubmenu) {
  json two = profile("two", "fp");
  two["appProfiles"].push_back({{"id", "ap-2"}, {"name", "Mail"}, {"monitorCells", json::array({{{"monitorId", "display-1"}, {"cells", json::array({{{"row", 0}, {"col", 0}, {"exeName", "m"}}})}}})}});
  two["activeAppProfileId"] = "ap-2";
  json hidden = profile("hidden", "fp");
  hidden["showInRadial"] = false;
  write(json{{"profiles", json::array({profile("one", "fp"), two, hidden, profile("theirs", "other")})}}.dump());
  settings::Settings s;
  s.workspaceEnabled = true;
  s.activeWorkspaceProfileId = "two";
  auto items = workspace_radial_items(s);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (RadialWorkspaceItem{"one", "n-one", "2x2, 0 apps", false, false}));
  EXPECT_EQ(items[1], (RadialWorkspaceItem{"two", "n-two", "2x2, 0 apps · 2 profiles ▸", true, true}));
  s.radialMenuIncludeWorkspaces = false;
  EXPECT_TRUE(workspace_radial_items(s).empty());

  auto sub = app_profile_radial_items(**workspace_store_find("two"));
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[0].summary, "0 apps");
  EXPECT_EQ(sub[1].summary, "1 app");
  EXPECT_FALSE(sub[0].is_active);
  EXPECT_TRUE(sub[1].is_active);

  quillon::testing::ConsoleCapture console;
  workspace_radial_apply("two");
  workspace_radial_apply("theirs");
  app_profile_radial_apply("ap-2", std::nullopt);
  app_profile_radial_apply("ap-2", std::string("two"));
  EXPECT_EQ(console.out(), "[RadialMenu] Applying workspace profile: two\n[RadialMenu] Applying workspace profile: theirs\n"
                           "[RadialMenu] Applying app profile 'ap-2' for workspace 'two'\n");
  EXPECT_EQ(console.err(), "[RadialMenu] Workspace apply failed: Workspaces are only supported on Windows\n"
                           "[RadialMenu] Workspace profile not found\n"
                           "[RadialMenu] App profile missing parent workspace ID\n"
                           "[RadialMenu] Workspace apply failed: Workspaces are only supported on Windows\n");
}

}  // namespace
}  // namespace quillon::workspace
