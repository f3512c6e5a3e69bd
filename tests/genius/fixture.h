// A data folder of its own for each genius test, a manual clock, a store that
// loads afresh, and a recorder of the tombstones the store reports.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "genius/genius_parts.h"
#include "genius/genius_store.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::genius::testing {

class GeniusTest : public ::testing::Test {
 protected:
  static constexpr auto kStart = std::chrono::seconds(1'765'000'000);  // 2025-12-06T05:46:40Z
  static constexpr const char* kOld = "2024-01-01T00:00:00+00:00";

  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + kStart);
    core::set_clock(clock_);
    GeniusParts parts;
    parts.tombstone_record = [this](const std::string& id) { tombstones_.push_back(id); };
    parts.tombstones_forget = [this](const std::vector<std::string>& ids) {
      std::erase_if(tombstones_, [&](const std::string& t) { return std::find(ids.begin(), ids.end(), t) != ids.end(); });
    };
    genius_connect(std::move(parts));
    genius_store_reset();
  }
  void TearDown() override {
    genius_store_reset();
    genius_connect({});
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    core::set_clock(nullptr);
    data_root_.reset();
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file() const { return dir() / "genius_snippets.json"; }
  std::string read() const { return quillon::testing::read_file(file()); }
  nlohmann::json read_json() const { return nlohmann::json::parse(read()); }
  void write(const std::string& text) const { quillon::testing::write_file(file(), text); }
  void write_store(const nlohmann::json& snippets, const nlohmann::json& folders = nlohmann::json::array()) {
    nlohmann::json root{{"snippets", snippets}};
    if (!folders.empty()) root["folders"] = folders;
    write(root.dump(2));
  }
  static nlohmann::json genius(const std::string& id, const std::string& abbr, nlohmann::json extra = {}) {
    nlohmann::json s{{"id", id},       {"abbreviation", abbr}, {"template", "t-" + id}, {"tags", nlohmann::json::array()},
                     {"createdAt", kOld}, {"updatedAt", kOld},  {"useCount", 0}};
    if (extra.is_object()) s.update(extra);
    return s;
  }
  static nlohmann::json folder(const std::string& id, nlohmann::json parent = nullptr) {
    nlohmann::json f{{"id", id}, {"name", "f-" + id}, {"createdAt", kOld}, {"updatedAt", kOld}};
    if (!parent.is_null()) f["parentId"] = parent;
    return f;
  }
  std::vector<std::string> files_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
    return out;
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
  std::vector<std::string> tombstones_;  // the ids deleted and not restored
};

}  // namespace quillon::genius::testing
