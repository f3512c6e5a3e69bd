// A workspace test: a data folder of its own and a manual clock
// (support/data_folder_test.h), and a signed-in session whose device
// fingerprint is "fp".
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/rfc3339.h"
#include "settings/store/settings_store.h"
#include "support/data_folder_test.h"
#include "sync/sync_record_change.h"
#include "workspace/scratch.h"
#include "workspace/store.h"

namespace quillon::workspace::testing {

class WorkspaceTest : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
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
    DataFolderTest::TearDown();
  }
  void sign_in(const std::string& user) {
    auth::auth_session_set({user, "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
  }
  using DataFolderTest::file;
  using DataFolderTest::read;
  using DataFolderTest::read_json;
  using DataFolderTest::write;
  std::filesystem::path file() const { return file(kWorkspaceProfilesFile); }
  std::filesystem::path scratch_file() const { return file(kWorkspaceScratchFile); }
  std::string read() const { return read(kWorkspaceProfilesFile); }
  nlohmann::json read_json() const { return read_json(kWorkspaceProfilesFile); }
  void write(const std::string& text) const { write(kWorkspaceProfilesFile, text); }
  std::vector<std::filesystem::path> set_aside(const std::string& name) const {
    return files_starting(name + ".invalid-");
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

};

}  // namespace quillon::workspace::testing
