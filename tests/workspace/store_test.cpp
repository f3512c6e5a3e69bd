// workspace_profiles.json: claiming and migration at load, saves beside
// other devices' profiles, validation, updates that fail half-way, delete and
// its tombstone, and an unreadable file.
#include <cerrno>

#include "core/env.h"
#include "core/input_text.h"
#include "fixture.h"
#include "support/console_capture.h"
#include "support/fault_env.h"
#include "sync/tombstones.h"
#include "workspace/commands.h"

namespace quillon::workspace {
namespace {

using nlohmann::json;
using Store = testing::WorkspaceTest;

json legacy(bool with_target, bool with_rows) {
  json p = {{"id", "old"},
            {"name", "Old"},
            {"deviceId", "fp"},
            {"cols", 3},
            {"cells", json::array({{{"row", 0}, {"col", 0}, {"exeName", "a"}}, {{"row", 1}, {"col", 2}, {"exeName", "b"}}})},
            {"createdAt", "c"},
            {"updatedAt", "u"}};
  if (with_rows) p["rows"] = 2;
  if (with_target) p["targetMonitor"] = "display-7";
  return p;
}

TEST_F(Store, MigratesTheOlderForm) {
  for (bool target : {true, false}) {
    workspace_store_reset();
    write(json{{"profiles", json::array({legacy(target, true)})}}.dump());
    quillon::testing::ConsoleCapture console;
    auto all = workspace_store_get_all();
    EXPECT_EQ(console.out(),
              "[Workspace] Migrated profile 'Old' to multi-monitor format\n"
              "[Workspace] Created Default app profile for 'Old'\n");
    EXPECT_EQ(console.err(), "");
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 1u);
    const auto& p = (*all)[0];
    ASSERT_EQ(p.monitorGrids.size(), 1u);
    EXPECT_EQ(p.monitorGrids[0].monitorId, target ? "display-7" : "primary");
    EXPECT_EQ(p.monitorGrids[0].monitorName, "Primary Monitor");
    EXPECT_EQ(p.monitorGrids[0].rows, 2u);
    EXPECT_EQ(p.monitorGrids[0].cols, 3u);
    EXPECT_EQ(p.monitorGrids[0].cells.size(), 2u);
    EXPECT_FALSE(p.rows || p.cols || p.cells || p.targetMonitor);
    ASSERT_EQ(p.appProfiles.size(), 1u);
    EXPECT_EQ(p.appProfiles[0].name, "Default");
    EXPECT_EQ(p.appProfiles[0].monitorCells[0].cells, p.monitorGrids[0].cells);
    EXPECT_EQ(p.activeAppProfileId, p.appProfiles[0].id);
    // Written back at once, without the older keys and without a sync change.
    const json f = read_json()["profiles"][0];
    EXPECT_FALSE(f.contains("rows") || f.contains("cells") || f.contains("targetMonitor"));
    EXPECT_EQ(f["monitorGrids"].size(), 1u);
    EXPECT_EQ(pending_changes(), 0u);
  }
  // Without rows the cells are dropped, nothing is migrated and the file stays.
  workspace_store_reset();
  const std::string text = json{{"profiles", json::array({legacy(true, false)})}}.dump();
  write(text);
  auto all = workspace_store_get_all();
  ASSERT_EQ(all->size(), 1u);
  EXPECT_TRUE((*all)[0].monitorGrids.empty());
  EXPECT_TRUE((*all)[0].appProfiles.empty());
  EXPECT_FALSE((*all)[0].cells);
  EXPECT_EQ(read(), text);
}

// The write-back of a migration that fails is reported on standard error and
// the migrated profiles stay held; a failed write of a mere device claim is
// not reported.
TEST_F(Store, AFailedWriteOfTheMigrationIsReported) {
  json claimed_only = profile("unowned", "");
  for (const auto& [text, migrates] : {std::pair{json{{"profiles", json::array({legacy(true, true)})}}.dump(), true},
                                       std::pair{json{{"profiles", json::array({claimed_only})}}.dump(), false}}) {
    workspace_store_reset();
    write(text);
    auto env_before = core::env_shared();
    auto env = std::make_shared<quillon::testing::FaultEnv>();
    core::set_env(env);
    env->arm();
    env->fail_nth_of(kWorkspaceProfilesFile, quillon::testing::FaultOp::Write, 1, ENOSPC);
    quillon::testing::ConsoleCapture console;
    auto all = workspace_store_get_all();
    core::set_env(env_before);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(read(), text) << "the file stays as it was";
    if (migrates) {
      EXPECT_EQ((*all)[0].monitorGrids.size(), 1u) << "the migrated profile is held";
      ASSERT_EQ(console.err_lines().size(), 1u) << console.err();
      EXPECT_EQ(console.err_lines()[0].rfind("[Workspace] Failed to save migrated profiles: ", 0), 0u)
          << console.err_lines()[0];
    } else {
      EXPECT_EQ((*all)[0].deviceId, "fp");
      EXPECT_EQ(console.err(), "");
    }
  }
}

TEST_F(Store, KeepsOtherDevicesProfilesAndClaimsUnowned) {
  json other = profile("theirs", "other-device");
  json unowned = profile("unowned", "");
  unowned["appProfiles"] = json::array();  // gains a Default one
  write(json{{"profiles", json::array({profile("mine", "fp"), other, unowned})}, {"ownerId", "user-1"}}.dump());
  EXPECT_EQ(ids(*workspace_store_get_all()), (std::vector<std::string>{"mine", "unowned"}));
  EXPECT_EQ(read_json()["profiles"][2]["deviceId"], "fp");
  EXPECT_EQ(read_json()["profiles"][2]["appProfiles"][0]["name"], "Default");
  EXPECT_FALSE(workspace_store_find("theirs")->has_value());
  EXPECT_EQ(workspace_delete_profile("theirs").error(), "Profile not found: theirs");

  // Another device saved meanwhile: a save keeps its profile.
  json j = read_json();
  j["profiles"].push_back(profile("late", "third-device"));
  write(j.dump());
  auto created = workspace_create_profile("New", {MonitorGrid{"display-1", "Main", 10, 10, {}}}, {});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(file_ids(read_json()),
            (std::vector<std::string>{"theirs", "late", "mine", "unowned", (*created)["id"].get<std::string>()}));
  EXPECT_EQ(read_json()["ownerId"], "user-1");
  EXPECT_EQ(pending_changes(), 1u);
  ASSERT_TRUE(workspace_delete_profile("mine").ok());
  EXPECT_EQ(file_ids(read_json())[0], "theirs");
  EXPECT_EQ(file_ids(read_json())[1], "late");
}

TEST_F(Store, CreateChecksGridsAndCells) {
  auto grid = [](uint32_t rows, uint32_t cols, std::vector<WorkspaceCellAssignment> cells = {}) {
    return MonitorGrid{"display-1", "Left Screen", rows, cols, std::move(cells)};
  };
  auto cell = [](uint32_t r, uint32_t c, uint32_t rs, uint32_t cs) {
    WorkspaceCellAssignment a;
    a.row = r;
    a.col = c;
    a.rowSpan = rs;
    a.colSpan = cs;
    a.exeName = "x";
    return a;
  };
  const std::string over(core::kMaxNameChars + 1, 'x');
  const std::string too_long = " is too long: 4097 characters, at most 4096";
  auto labelled = [&](std::string label) {
    auto a = cell(0, 0, 1, 1);
    a.label = std::move(label);
    return a;
  };
  struct Case {
    const char* what;
    std::vector<MonitorGrid> grids;
    std::vector<AppProfile> apps;
    std::string error;  // empty: created
  } cases[] = {
      {"a monitor's name past the cap", {MonitorGrid{"display-1", over, 2, 2, {}}}, {}, "monitorName" + too_long},
      {"a cell's label past the cap", {grid(2, 2, {labelled(over)})}, {}, "label" + too_long},
      {"an app profile's cell label past the cap",
       {grid(2, 2)},
       {AppProfile{"a1", "A", {MonitorAppCells{"display-1", {labelled(over)}}}}},
       "label" + too_long},
      {"an app profile's name past the cap", {grid(2, 2)}, {AppProfile{"a1", over, {}}}, "name" + too_long},
      {"a label at the cap", {grid(2, 2, {labelled(over.substr(1))})}, {}, ""},
      {"0 rows", {grid(0, 2)}, {}, "Grid dimensions must be 1-10 (monitor 'Left Screen')"},
      {"11 rows", {grid(11, 2)}, {}, "Grid dimensions must be 1-10 (monitor 'Left Screen')"},
      {"11 columns", {grid(2, 11)}, {}, "Grid dimensions must be 1-10 (monitor 'Left Screen')"},
      {"10 by 10", {grid(10, 10)}, {}, ""},
      {"rowSpan past the last row", {grid(2, 2, {cell(1, 0, 2, 1)})}, {},
       "Cell at [1,0] with rowSpan 2 exceeds grid rows (2)"},
      {"colSpan past the last column", {grid(2, 2, {cell(0, 1, 1, 2)})}, {},
       "Cell at [0,1] with colSpan 2 exceeds grid cols (2)"},
      {"a zero span", {grid(4, 4, {cell(2, 3, 1, 0)})}, {}, "Cell at [2,3] has invalid span (rowSpan=1, colSpan=0)"},
      {"two cells over [0,1]", {grid(2, 3, {cell(0, 0, 1, 2), cell(0, 1, 2, 1)})}, {},
       "Overlap at [0,1] — multiple cells cover this position"},
      {"an app profile's cells are checked against their grid",
       {grid(2, 2)},
       {AppProfile{"a1", "A", {MonitorAppCells{"display-1", {cell(2, 0, 1, 1)}}}}},
       "Cell at [2,0] with rowSpan 1 exceeds grid rows (2)"},
      {"cells naming no grid are not checked",
       {grid(2, 2)},
       {AppProfile{"a1", "A", {MonitorAppCells{"elsewhere", {cell(9, 9, 1, 1)}}}}},
       ""},
  };
  for (const auto& c : cases) {
    auto r = workspace_create_profile("P", c.grids, c.apps);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
      EXPECT_EQ((*r)["deviceId"], "fp");
      EXPECT_EQ((*r)["id"].get<std::string>().size(), 36u);
      EXPECT_EQ((*r)["createdAt"], (*r)["updatedAt"]);
      EXPECT_FALSE(r->contains("rows") || r->contains("targetMonitor")) << c.what;
      if (c.apps.empty()) EXPECT_FALSE(r->contains("activeAppProfileId")) << c.what;
      else EXPECT_EQ((*r)["activeAppProfileId"], "a1") << c.what;
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
}

TEST_F(Store, UpdateKeepsEarlierStepsWhenALaterOneFails) {
  write(json{{"profiles", json::array({profile("p", "fp")})}}.dump());
  const std::string before = read();
  auto r = workspace_update_profile("p", "Renamed", std::nullopt, std::nullopt, "nope", std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "App profile not found: nope");
  EXPECT_EQ((**workspace_store_find("p")).name, "Renamed");
  EXPECT_EQ(read(), before);  // not saved
  EXPECT_EQ(workspace_update_profile("x", "A", std::nullopt, std::nullopt, std::nullopt, std::nullopt).error(),
            "Profile not found: x");
  EXPECT_EQ(workspace_update_profile("p", std::nullopt, std::vector<MonitorGrid>{MonitorGrid{"d", "Side", 0, 1, {}}},
                                     std::nullopt, std::nullopt, std::nullopt)
                .error(),
            "Grid dimensions must be 1-10 (monitor 'Side')");
  clock_->advance(std::chrono::seconds(5));
  auto ok = workspace_update_profile("p", std::nullopt, std::nullopt, std::nullopt, "ap-p", false);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ((*ok)["name"], "Renamed");
  EXPECT_EQ((*ok)["showInRadial"], false);
  EXPECT_NE((*ok)["updatedAt"], "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(read_json()["profiles"][0]["name"], "Renamed");
}

TEST_F(Store, AProfileNamePastTheCapIsRefusedBeforeAnythingChanges) {
  write(json{{"profiles", json::array({profile("p", "fp")})}}.dump());
  const std::string before = read();
  const std::string over(core::kMaxNameChars + 1, 'n');
  EXPECT_EQ(workspace_create_profile(over, {}, {}).error(), "name is too long: 4097 characters, at most 4096");
  EXPECT_EQ(workspace_update_profile("p", over, std::nullopt, std::nullopt, std::nullopt, std::nullopt).error(),
            "name is too long: 4097 characters, at most 4096");
  EXPECT_EQ(workspace_update_profile("p", std::nullopt, std::nullopt, std::nullopt, over, std::nullopt).error(),
            "activeAppProfileId is too long: 4097 characters, at most 4096");
  ASSERT_EQ(workspace_store_get_all()->size(), 1u);
  EXPECT_NE((**workspace_store_find("p")).name, over);
  EXPECT_EQ(read(), before);
}

TEST_F(Store, DeleteRecordsItsTombstone) {
  write(json{{"profiles", json::array({profile("p", "fp"), profile("q", "fp")})}}.dump());
  const std::string before = read();
  EXPECT_EQ(workspace_delete_profile("zzz").error(), "Profile not found: zzz");
  EXPECT_EQ(read(), before);
  EXPECT_TRUE(sync::load_tombstones().empty());
  ASSERT_TRUE(workspace_delete_profile("p").ok());
  EXPECT_EQ(file_ids(read_json()), (std::vector<std::string>{"q"}));
  auto tombs = sync::load_tombstones();
  ASSERT_EQ(tombs.size(), 1u);
  EXPECT_EQ(tombs[0].id, "p");
  EXPECT_EQ(tombs[0].fileType, "WorkspaceProfiles");
}

TEST_F(Store, AnUnreadableFileIsSetAsideAndNeverOverwritten) {
  write(R"({"profiles": [ broken)");
  EXPECT_TRUE(workspace_store_get_all()->empty());
  ASSERT_EQ(set_aside(kWorkspaceProfilesFile).size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(set_aside(kWorkspaceProfilesFile)[0]), R"({"profiles": [ broken)");
  // A save's own re-read sets a newly broken file aside too.
  ASSERT_TRUE(workspace_create_profile("A", {}, {}).ok());
  write("not json");
  ASSERT_TRUE(workspace_create_profile("B", {}, {}).ok());
  EXPECT_EQ(set_aside(kWorkspaceProfilesFile).size(), 2u);
  EXPECT_EQ(read_json()["profiles"].size(), 2u);
}

TEST_F(Store, ApplyAndCycleAnswerThatWorkspacesAreNotAvailable) {
  EXPECT_EQ(workspace_cycle().error(), "No workspace profiles defined");
  EXPECT_EQ(workspace_apply_profile("none").error(), "Workspace profile not found: none");
  write(json{{"profiles", json::array({profile("p", "fp"), profile("t", "other")})}}.dump());
  workspace_store_reset();
  WorkspaceProfile scratch;
  scratch.id = kScratchProfileId;
  scratch.name = kScratchProfileName;
  ASSERT_TRUE(workspace_scratch_set(scratch).ok());
  EXPECT_EQ(workspace_apply_profile("t").error(), "Workspace profile not found: t");
  EXPECT_TRUE(std::filesystem::exists(scratch_file()));
  EXPECT_EQ(workspace_cycle().error(), "Workspaces are only supported on Windows");
  EXPECT_TRUE(workspace_scratch_get().has_value());  // the cycle leaves it
  EXPECT_EQ(workspace_apply_profile("p").error(), "Workspaces are only supported on Windows");
  EXPECT_FALSE(workspace_scratch_get().has_value());
  EXPECT_FALSE(std::filesystem::exists(scratch_file()));
}

TEST_F(Store, ScratchFileForms) {
  struct Case {
    const char* what;
    std::string text;
    bool profile;
    bool set_aside;
  } cases[] = {
      {"white space", "  \n\t ", false, false},
      {"a whole profile store", R"({"profiles":[]})", false, true},
      {"one profile", R"({"id":"__scratch__","name":"Scratch","createdAt":"c","updatedAt":"u"})", true, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    workspace_scratch_reset();
    quillon::testing::write_file(scratch_file(), c.text);
    EXPECT_EQ(workspace_scratch_get().has_value(), c.profile) << c.what;
    EXPECT_EQ(set_aside(kWorkspaceScratchFile).size(), c.set_aside ? 1u : 0u) << c.what;
  }
}

}  // namespace
}  // namespace quillon::workspace
