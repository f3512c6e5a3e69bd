// A data root of its own, a machine id of its own and an in-process
// local backend that backend.json points at; the session slot starts empty.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../app/env_guard.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/clock.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "net/proxy_config.h"
#include "support/forwarding_env.h"
#include "support/temp_dir.h"
#include "core/posix_env.h"
#include "support/data_root.h"

namespace quillon::auth::testing {

using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::session_log_reset_for_testing();
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    auth_session_clear();
    set_machine_id("machine-one");
    std::filesystem::create_directories(app::app_data_dir());
  }
  void TearDown() override {
    auth_session_clear();
    core::set_clock(nullptr);
    env_.restore();
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    app::session_log_reset_for_testing();
  }

  void set_machine_id(const std::string& id) {
    core::PosixEnv real;
    core::set_env(std::make_shared<quillon::testing::MachineEnv>(
        quillon::testing::MachineEnv::Identity{real.host_name(), real.user_name(), id + "\n"}));
  }

  // Starts the local backend and points this data root's backend.json at it.
  void start_backend() {
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    point_at(backend_->url());
  }
  void point_at(const std::string& url) {
    write_file(app::app_data_dir() / "backend.json", nlohmann::json{{"url", url}, {"anonKey", "anon-1"}}.dump());
    net::backend_config_reset_for_testing();
  }
  std::string add_user(const std::string& email, const std::string& password) {
    auto u = backend_->store().add_user(email, password);
    EXPECT_TRUE(u.ok());
    return u.ok() ? u->id : "";
  }
  void faults(const nlohmann::json& j) { write_file(backend_dir_ / "faults.json", j.dump()); }
  std::filesystem::path data() const { return app::app_data_dir(); }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
  TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
};

}  // namespace quillon::auth::testing
