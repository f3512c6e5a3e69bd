// A data folder of its own with a session log and a manual clock, for the
// sync state and tombstone tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <optional>

#include "app/logger.h"
#include "core/clock.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::sync {

class SyncDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(dir_.path());
    std::filesystem::create_directories(folder());
    app::session_log_reset_for_testing();
    app::session_log_init();
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
  }
  void TearDown() override {
    core::set_clock(nullptr);
    app::session_log_reset_for_testing();
    data_root_.reset();
  }
  std::filesystem::path folder() const { return dir_.path() / "quillex"; }
  // The files set aside under this name, with their contents.
  std::vector<std::string> set_aside(const std::string& name) const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(folder()))
      if (e.path().filename().string().starts_with(name + ".invalid-"))
        out.push_back(quillon::testing::read_file(e.path()));
    return out;
  }
  // How many session log lines end in "[target] message".
  int log_count(const std::string& level, const std::string& target, const std::string& message) const {
    auto path = app::session_log_path();
    if (!path) return 0;
    const std::string text = quillon::testing::read_file(*path);
    const std::string needle = "[" + target + "] " + message + "\n";
    int n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
      size_t line = text.rfind('\n', pos);
      line = line == std::string::npos ? 0 : line + 1;
      if (text.substr(line, pos - line).find(level) != std::string::npos) ++n;
    }
    return n;
  }
  quillon::testing::TempDir dir_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

}  // namespace quillon::sync
