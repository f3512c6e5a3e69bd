// The radial menu on the program's own ports, reaching this device's
// quick-launch apps and the chains: their groups, launching an app and
// starting a chain; and the workspace look-up of the chain and autorun steps.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../workspace/fixture.h"
#include "app/logger.h"
#include "chains/chain_runner.h"
#include "chains/chain_runner_state.h"
#include "chains/chain_store.h"
#include "lib/wiring.h"
#include "platform/host/open_tool.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "radial_menu/radial_menu.h"
#include "settings/settings.h"
#include "support/fake_mode.h"

namespace quillon::lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class RadialAutomation : public workspace::testing::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    platform::host::reset_open_tool();
    quicklaunch::quicklaunch_store_reset();
    quicklaunch::quicklaunch_connect({});
    chains::chains_store_reset();
  }
  void TearDown() override {
    (void)chains::chain_request_abort("test end");
    for (int i = 0; i < 400 && (chains::chain_running().load() || !chains::chain_threads().idle()); ++i) {
      clock_->advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
    chains::chain_threads().wait_idle();
    chains::chains_connect({});
    chains::chains_store_reset();
    quicklaunch::quicklaunch_store_reset();
    platform::host::reset_open_tool();
    WorkspaceTest::TearDown();
  }

  std::unique_ptr<radial_menu::RadialMenu> menu_with_recorders() {
    auto p = radial_ports();
    p.out = [this](const std::string& l) { out.push_back(l); };
    p.err = [this](const std::string& l) { err.push_back(l); };
    p.window_ensure = [] { return true; };
    // The chain's start runs on this thread once the clock has passed its delay.
    p.spawn = [this](std::function<void()> work) -> core::Status {
      started.push_back(std::move(work));
      return {};
    };
    return std::make_unique<radial_menu::RadialMenu>(std::move(p));
  }
  void run_started() {
    for (auto& work : started) {
      std::atomic<bool> done{false};
      std::thread t([&] {
        work();
        done = true;
      });
      while (!done) {
        if (clock_->waiters() > 0) clock_->advance(10ms);
        std::this_thread::sleep_for(1ms);
      }
      t.join();
    }
    started.clear();
  }
  static json app(const std::string& id, const std::string& path, bool in_radial, const std::string& device = "fp") {
    return {{"id", id},          {"name", "App " + id},
            {"deviceId", device}, {"exePath", path},
            {"args", ""},         {"showInRadial", in_radial},
            {"createdAt", "2026-01-01T00:00:00+00:00"}, {"updatedAt", "2026-01-01T00:00:00+00:00"}};
  }
  void write_apps(const json& apps) const {
    quillon::testing::write_file(dir() / quicklaunch::kQuickLaunchFile, json{{"apps", apps}}.dump());
  }
  chains::Chain chain(const std::string& id, std::vector<chains::ChainStep> steps, bool in_radial) {
    chains::Chain c;
    c.id = id;
    c.name = "Chain " + id;
    c.steps = std::move(steps);
    c.showInRadial = in_radial;
    auto stored = chains::chain_store_upsert(c, "2026-01-01T00:00:00+00:00");
    EXPECT_TRUE(stored) << stored.error();
    return c;
  }
  std::vector<radial_menu::RadialItem> group(const radial_menu::RadialMenu& menu, const settings::Settings& s,
                                            const std::string& source) {
    std::vector<radial_menu::RadialItem> g;
    for (auto& item : menu.items(s, std::nullopt))
      if (item.source == source) g.push_back(item);
    return g;
  }
  std::string session_log() const { return quillon::testing::read_file(*app::session_log_path()); }

  std::vector<std::string> out, err;
  std::vector<std::function<void()>> started;
};

TEST_F(RadialAutomation, QuickLaunchGroupListsThisDevicesMarkedAppsAndLaunchesThem) {
  const fs::path tool = root() / "tool";
  quillon::testing::write_file(tool, "#!/bin/sh\n");
  fs::permissions(tool, fs::perms::owner_all);
  write_apps(json::array({app("a1", tool.string(), true), app("hidden", tool.string(), false),
                          app("gone", (root() / "missing").string(), true),
                          app("theirs", tool.string(), true, "other")}));

  auto made = menu_with_recorders();
  auto& menu = *made;
  EXPECT_EQ(menu.missing(), std::vector<std::string>{});
  settings::Settings s;
  s.quickLaunchEnabled = true;
  s.radialMenuIncludeQuicklaunch = true;
  auto items = group(menu, s, "quicklaunch");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (radial_menu::RadialItem{"a1", "App a1", "", "quicklaunch", std::nullopt, "", false, false}));
  EXPECT_EQ(items[1].id, "gone");
  for (bool include : {false, true}) {
    s.radialMenuIncludeQuicklaunch = include;
    s.quickLaunchEnabled = !include;
    EXPECT_TRUE(group(menu, s, "quicklaunch").empty());
  }

  // A launch starts the program; a path that is gone answers the launch's
  // error; another device's app is not found here.
  menu.dispatch("quicklaunch", "a1", std::nullopt, false);
  menu.dispatch("quicklaunch", "gone", std::nullopt, false);
  menu.dispatch("quicklaunch", "theirs", std::nullopt, false);
  EXPECT_EQ(out, (std::vector<std::string>{"[RadialMenu] Launching quicklaunch app: a1", "[RadialMenu] Launched: App a1",
                                           "[RadialMenu] Launching quicklaunch app: gone",
                                           "[RadialMenu] Launching quicklaunch app: theirs"}));
  EXPECT_EQ(err, (std::vector<std::string>{"[RadialMenu] QuickLaunch failed: Failed to launch '" +
                                               (root() / "missing").string() + "': No such file or directory (os error 2)",
                                           "[RadialMenu] QuickLaunch app not found"}));
  auto opened = platform::host::opened_records();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].tool, tool.string());
}

TEST_F(RadialAutomation, ChainGroupListsMarkedChainsWithStepsAndStartsThem) {
  chain("c1", {chains::Wait{5000}}, true);
  chain("c2", {chains::Wait{1}, chains::TypeText{"x", false}}, true);
  chain("empty", {}, true);
  chain("hidden", {chains::Wait{1}}, false);
  wire_chains();

  auto made = menu_with_recorders();
  auto& menu = *made;
  settings::Settings s;
  s.chainsEnabled = true;
  s.radialMenuIncludeChains = true;
  auto items = group(menu, s, "chain");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (radial_menu::RadialItem{"c1", "Chain c1", "1 steps", "chain", std::nullopt, "", false, false}));
  EXPECT_EQ(items[1].summary, "2 steps");
  s.chainsEnabled = false;
  EXPECT_TRUE(group(menu, s, "chain").empty());

  auto current = settings::settings_current();
  ASSERT_TRUE(current) << current.error();
  current->chainsEnabled = true;
  ASSERT_TRUE(settings::settings_commit(std::move(*current)));
  // An unknown chain reaches the runner, which refuses it; a known one runs.
  menu.dispatch("chain", "nope", std::nullopt, false);
  run_started();
  EXPECT_NE(session_log().find("run refused: unknown chain id nope"), std::string::npos) << session_log();
  EXPECT_FALSE(chains::chain_running().load());
  menu.dispatch("chain", "c1", std::nullopt, false);
  run_started();
  EXPECT_TRUE(chains::chain_running().load());
  EXPECT_EQ(out, (std::vector<std::string>{"[RadialMenu] Running chain: nope", "[RadialMenu] Running chain: c1"}));
}

// A chain does not start while modal editing, highlight or power-user
// navigation holds the keyboard; the other modes do not count.
TEST_F(RadialAutomation, ChainsAreRefusedWhileACommandLayerIsActive) {
  using Kind = keyboard::ModalMode::Kind;
  const keyboard::ModalModeList saved = keyboard::modal_modes();
  std::string active;
  keyboard::ModalModeList modes;
  for (auto [name, kind] : {std::pair{"highlight", Kind::Layer}, std::pair{"madness", Kind::Layer},
                            std::pair{"power_user", Kind::Layer}, std::pair{"mouse_keys", Kind::Overlay},
                            std::pair{"scroll_keys", Kind::Other}}) {
    auto m = std::make_shared<quillon::testing::FakeMode>(name, kind);
    m->is_active = [&active, n = std::string(name)] { return active == n; };
    modes.push_back(m);
  }
  keyboard::modal_modes_set(modes);
  wire_chains();
  const auto layer_active = chains::chain_parts().command_layer_active;
  ASSERT_TRUE(layer_active);
  const std::pair<const char*, bool> cases[] = {{"", false},          {"highlight", true},  {"madness", true},
                                                {"power_user", true}, {"mouse_keys", false}, {"scroll_keys", false}};
  for (auto [mode, refused] : cases) {
    active = mode;
    EXPECT_EQ(layer_active(), refused) << mode;
  }

  chain("c1", {chains::Wait{5000}}, true);
  auto current = settings::settings_current();
  ASSERT_TRUE(current) << current.error();
  current->chainsEnabled = true;
  ASSERT_TRUE(settings::settings_commit(std::move(*current)));
  active = "madness";
  chains::chain_start("c1");
  EXPECT_FALSE(chains::chain_running().load());
  EXPECT_NE(session_log().find("run refused: a command layer is active"), std::string::npos) << session_log();
  keyboard::modal_modes_set(saved);
}

TEST_F(RadialAutomation, WorkspaceStepsLookInThisDevicesProfiles) {
  write(json{{"profiles", json::array({profile("mine", "fp"), profile("theirs", "other")})}}.dump());
  EXPECT_EQ(chain_workspace_exists("mine").value(), true);
  EXPECT_EQ(chain_workspace_exists("theirs").value(), false);
  EXPECT_EQ(chain_workspace_exists("nope").value(), false);
}

}  // namespace
}  // namespace quillon::lib
