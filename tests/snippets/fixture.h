// A data folder of its own for each snippet store test, a manual clock, a
// store that loads afresh, and a recorder of the tombstones it reports.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "snippets/snippet_store.h"
#include "snippets/snippet_tombstones.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::snippets::testing {

class SnippetTest : public ::testing::Test {
 protected:
  // 2025-12-06T05:46:40Z
  static constexpr auto kStart = std::chrono::seconds(1'765'000'000);
  static constexpr const char* kStartText = "2025-12-06T05:46:40+00:00";

  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + kStart);
    core::set_clock(clock_);
    snippets_tombstones_connect({
        [this](const std::string& id, std::string_view type) { tombstones_.emplace_back(id, std::string(type)); },
        [this](const std::vector<std::string>& ids) { forgotten_.insert(forgotten_.end(), ids.begin(), ids.end()); },
    });
    snippets_store_reset();
  }
  void TearDown() override {
    snippets_store_reset();
    snippets_tombstones_connect({});
    auth::auth_session_clear();
    core::set_clock(nullptr);
    data_root_.reset();
  }
  void sign_in(const std::string& user = "user-7") {
    auth::auth_session_set({user, "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file(const std::string& name) const { return dir() / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  std::string read(const std::string& name) const { return quillon::testing::read_file(file(name)); }
  nlohmann::json read_json(const std::string& name) const { return nlohmann::json::parse(read(name)); }
  void write(const std::string& name, const std::string& text) const {
    quillon::testing::write_file(file(name), text);
  }
  // A snippets.json with these snippets and folders (JSON arrays).
  void write_store(const nlohmann::json& snippets, const nlohmann::json& folders = nlohmann::json::array()) {
    nlohmann::json root{{"snippets", snippets}, {"settings", nlohmann::json::object()}};
    if (!folders.empty()) root["folders"] = folders;
    write("snippets.json", root.dump(2));
  }
  static nlohmann::json snippet(const std::string& id, const std::string& abbr, nlohmann::json extra = {}) {
    nlohmann::json s{{"id", id},          {"name", "n-" + id}, {"abbreviation", abbr},         {"content", "c-" + id},
                     {"tags", nlohmann::json::array()}, {"createdAt", "2024-01-01T00:00:00+00:00"},
                     {"updatedAt", "2024-01-01T00:00:00+00:00"}, {"useCount", 0}};
    if (extra.is_object()) s.update(extra);
    return s;
  }
  static nlohmann::json folder(const std::string& id, nlohmann::json parent = nullptr) {
    nlohmann::json f{{"id", id}, {"name", "f-" + id}, {"createdAt", "2024-01-01T00:00:00+00:00"},
                     {"updatedAt", "2024-01-01T00:00:00+00:00"}};
    if (!parent.is_null()) f["parentId"] = parent;
    return f;
  }
  std::vector<std::filesystem::path> files_starting(const std::string& prefix) const {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
  std::vector<std::pair<std::string, std::string>> tombstones_;
  std::vector<std::string> forgotten_;
};

}  // namespace quillon::snippets::testing
