// A data folder of its own for each workspace test, a manual clock and a
// signed-in session whose device fingerprint is "fp".
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "auth/rfc3339.h"
#include "core/clock.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "sync/sync_record_change.h"
#include "workspace/scratch.h"
#include "workspace/store.h"

namespace quillon::workspace::testing {

class WorkspaceTest : public ::testing::Test {
 protected:
  static constexpr auto kStart = std::chrono::seconds(1'765'000'000);

  void SetUp() override {
    setenv("ZORVA_DATA_ROOT", root_.path().c_str(), 1);
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + kStart);
    core::set_clock(clock_);
    app::session_log_reset_for_testing();
    app::session_log_init();
    settings::settings_store_reset_for_testing();
    app::set_current_user_provider(auth::current_user_id);
    sign_in("user-1");
    workspace_store_reset();
    workspace_scratch_reset();
  }
  void TearDown() override {
    workspace_store_reset();
    workspace_scratch_reset();
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    unsetenv("ZORVA_DATA_ROOT");
  }
  void sign_in(const std::string& user) {
    auth::auth_session_set({user, "a@example.com", "token", "fp", auth::format_rfc3339(clock_->utc_now())});
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file() const { return dir() / kWorkspaceProfilesFile; }
  std::filesystem::path scratch_file() const { return dir() / kWorkspaceScratchFile; }
  std::string read() const { return quillon::testing::read_file(file()); }
  nlohmann::json read_json() const { return nlohmann::json::parse(read()); }
  void write(const std::string& text) const { quillon::testing::write_file(file(), text); }
  std::vector<std::filesystem::path> set_aside(const std::string& name) const {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(name + ".invalid-")) out.push_back(e.path());
    return out;
  }
  static size_t pending_changes() {
    size_t n = 0;
    for (const auto& c : sync::pending_queue_from_state()) n += c.file_type == sync::SyncFileType::WorkspaceProfiles;
    return n;
  }
  // A stored profile with one 2x2 grid.
  static nlohmann::json profile(const std::string& id, const std::string& device) {
    return {{"id", id},
            {"name", "n-" + id},
            {"deviceId", device},
            {"monitorGrids",
             nlohmann::json::array({{{"monitorId", "display-1"}, {"rows", 2}, {"cols", 2}, {"cells", nlohmann::json::array()}}})},
            {"appProfiles", nlohmann::json::array({{{"id", "ap-" + id}, {"name", "Default"}, {"monitorCells", nlohmann::json::array()}}})},
            {"createdAt", "2026-01-01T00:00:00+00:00"},
            {"updatedAt", "2026-01-01T00:00:00+00:00"}};
  }
  static std::vector<std::string> ids(const std::vector<WorkspaceProfile>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.id);
    return out;
  }
  static std::vector<std::string> file_ids(const nlohmann::json& j) {
    std::vector<std::string> out;
    for (const auto& p : j["profiles"]) out.push_back(p["id"]);
    return out;
  }

  quillon::testing::TempDir root_;
  std::shared_ptr<core::ManualClock> clock_;
};

}  // namespace quillon::workspace::testing
