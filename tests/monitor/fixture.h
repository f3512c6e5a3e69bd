// A monitor test: a data folder of its own and a manual clock
// (support/data_folder_test.h), a signed-in session whose device fingerprint
// is "fp", and recording monitor parts.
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
#include "monitor/monitor_parts.h"
#include "monitor/storage.h"
#include "settings/store/settings_store.h"
#include "support/data_folder_test.h"
#include "sync/sync_record_change.h"

namespace quillon::monitor::testing {

class MonitorTest : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app::session_log_reset_for_testing();
    app::session_log_init();
    settings::settings_store_reset_for_testing();
    app::set_current_user_provider(auth::current_user_id);
    sign_in("user-1");
    MonitorParts parts;
    parts.confirm_window_hide = [this] { ++hides_; };
    parts.emit_to_all = [this](std::string_view event, const nlohmann::json& payload) {
      events_.push_back(std::string(event) + ":" + payload.dump());
    };
    parts.tombstone_record = [this](const std::string& id) { tombstones_.push_back(id); };
    monitor_connect(std::move(parts));
    monitor_store_reset();
  }
  void TearDown() override {
    monitor_connect({});
    monitor_store_reset();
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    DataFolderTest::TearDown();
  }
  void sign_in(const std::string& user) {
    auth::auth_session_set({user, "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
  }
  using DataFolderTest::exists;
  using DataFolderTest::file;
  using DataFolderTest::read;
  using DataFolderTest::read_json;
  using DataFolderTest::write;
  std::filesystem::path file() const { return file(kMonitorProfilesFile); }
  bool exists() const { return exists(kMonitorProfilesFile); }
  std::string read() const { return read(kMonitorProfilesFile); }
  nlohmann::json read_json() const { return read_json(kMonitorProfilesFile); }
  void write(const std::string& text) const { write(kMonitorProfilesFile, text); }
  // The files set aside beside monitor_profiles.json.
  std::vector<std::filesystem::path> set_aside() const { return files_starting("monitor_profiles.json.invalid-"); }
  static size_t pending_monitor_changes() {
    size_t n = 0;
    for (const auto& c : sync::pending_queue_from_state()) n += c.file_type == sync::SyncFileType::MonitorProfiles;
    return n;
  }
  // A stored profile with one display.
  static nlohmann::json profile(const std::string& id, const std::string& device) {
    return {{"id", id},
            {"name", "n-" + id},
            {"deviceId", device},
            {"monitors", nlohmann::json::array({{{"devicePath", "uuid-1"}, {"deviceName", "display-1"}, {"active", true}}})},
            {"showInRadial", true},
            {"createdAt", "2026-01-01T00:00:00+00:00"},
            {"updatedAt", "2026-01-01T00:00:00+00:00"}};
  }
  static std::vector<std::string> ids(const std::vector<MonitorProfile>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.id);
    return out;
  }
  static std::vector<std::string> file_ids(const nlohmann::json& j) {
    std::vector<std::string> out;
    for (const auto& p : j["profiles"]) out.push_back(p["id"]);
    return out;
  }

  int hides_ = 0;
  std::vector<std::string> events_;
  std::vector<std::string> tombstones_;
};

}  // namespace quillon::monitor::testing
