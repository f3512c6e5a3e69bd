// A library in a fresh data folder for each test: its own ZORVA_DATA_ROOT, a
// manual clock, a signed-in user, and helpers to seed papers and to look at
// references.db through a second SQLite connection.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "references/thumbnail/thumbnail_queue.h"
#include "references/upkeep/search_lists_job.h"
#include "sync/sync_record_change.h"
#include "support/data_root.h"

namespace quillon::references::testing {

// 2025-12-06T05:46:40Z.
inline constexpr int64_t kStartMs = 1'765'000'000'000;

class LibraryTest : public ::testing::Test {
 public:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(data_dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::milliseconds(kStartMs));
    core::set_clock(clock_);
    settings::settings_store_reset_for_testing();
    references_db_close();
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
  }
  void TearDown() override {
    // Thumbnails queued by an ingest land before this test's folder goes.
    references_thumbnail_queue_wait_idle();
    // The account's end for a test that built one: the search lists' upkeep
    // stops and starts no more.
    references_search_lists_upkeep_stop();
    references_db_close();
    settings::settings_store_reset_for_testing();
    auth::auth_session_clear();
    core::set_clock(nullptr);
    data_root_.reset();
  }

  std::filesystem::path data_dir() const { return root_.path() / "quillex"; }
  std::filesystem::path db_path() const { return data_dir() / "references.db"; }

  // A paper with the given id and title, added `age_ms` before the start.
  static Paper paper(const std::string& id, const std::string& title, int64_t added = kStartMs) {
    Paper p;
    p.id = id;
    p.title = title;
    p.addedAt = added;
    p.updatedAt = added;
    return p;
  }
  void seed(const Paper& p) { ASSERT_TRUE(papers_upsert(p).ok()) << p.id; }

  quillon::testing::Answer call(const std::string& name, const nlohmann::json& args) {
    return quillon::testing::dispatch(commands::command_table(), name, args.dump());
  }

  // Runs SQL on references.db through a connection of the test's own.
  void sql(const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &msg);
    std::string error = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << error;
  }
  // The first column of every row of a query, as texts ("NULL" for null).
  std::vector<std::string> column(const std::string& query) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open(db_path().c_str(), &db) != SQLITE_OK) return out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  // The library's kinds with a pending sync change, by name, in queue order.
  std::vector<std::string> pending_kinds() {
    std::vector<std::string> out;
    for (const auto& c : sync::pending_queue_from_state())
      if (c.file_type == sync::SyncFileType::Papers || c.file_type == sync::SyncFileType::ReferenceFolders)
        out.emplace_back(sync::sync_file_type_name(c.file_type));
    return out;
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

}  // namespace quillon::references::testing
