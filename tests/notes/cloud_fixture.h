// NotesTest with the local backend serving cloud storage: backend.json points
// at it, "user-1" holds the live session "tok1" (also as the signed-in
// session, for the program's own fetcher and worker), and a manual clock.
// Counts the storage downloads; helpers put objects into the account's cloud
// and read them back.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "auth/auth_session.h"
#include "core/clock.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "notes_fixture.h"
#include "sync/sync_api.h"

namespace quillon::notes::testing {

class NotesCloudTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    local_backend::FunctionRegistry extra;
    local_backend::register_sync_functions(extra);
    auto inner = extra["sync-storage"].handler;
    extra["sync-storage"].handler = [this, inner](const local_backend::FunctionCall& c) {
      if (c.action == "download") ++downloads_;
      return inner(c);
    };
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, "anon"}, &extra);
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(b).value();
    write_file(app::app_data_dir() / "backend.json",
               nlohmann::json({{"url", backend_->url()}, {"anonKey", "anon"}}).dump());
    net::backend_config_reset_for_testing();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 3650))
                            .count();
    ASSERT_TRUE(backend_->store().put_sessions({{"tok1", "user-1", far}}).ok());
    auth::auth_session_set({"user-1", "a@example.com", "tok1", "fp", "2099-01-01T00:00:00+00:00"});
  }
  void TearDown() override {
    auth::auth_session_clear();
    backend_.reset();
    net::backend_config_reset_for_testing();
    core::set_clock(nullptr);
    NotesTest::TearDown();
  }
  static core::Result<sync::SyncApi> storage() { return sync::sync_http_client("user-1", "tok1"); }
  fs::path cloud() const { return backend_dir_.path() / "sync_storage" / "user-1" / "notes-images"; }
  void put_cloud(const std::string& id, const std::string& bytes) {
    ASSERT_TRUE(sync::sync_storage_upload(storage().value(), "notes-images/" + id, bytes, "application/octet-stream").ok());
  }
  void faults(const nlohmann::json& j) { write_file(backend_dir_.path() / "faults.json", j.dump()); }

  TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::shared_ptr<core::ManualClock> clock_;
  std::atomic<int> downloads_{0};
};

}  // namespace quillon::notes::testing
