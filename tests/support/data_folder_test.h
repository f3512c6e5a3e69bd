// The base of the tests of a store: a data folder of the test's own (created,
// empty), a manual clock standing at kStart, and helpers that read and write
// the folder's files.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "support/data_root.h"
#include "support/temp_dir.h"

namespace quillon::testing {

class DataFolderTest : public ::testing::Test {
 protected:
  // 2025-12-06T05:46:40Z
  static constexpr auto kStart = std::chrono::seconds(1'765'000'000);

  void SetUp() override {
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + kStart);
    core::set_clock(clock_);
  }
  void TearDown() override { core::set_clock(nullptr); }

  const std::filesystem::path& root() const { return data_root_.root(); }
  std::filesystem::path dir() const { return data_root_.dir(); }
  std::filesystem::path file(const std::string& name) const { return dir() / name; }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  void write(const std::string& name, const std::string& text) const { write_file(file(name), text); }
  nlohmann::json read_json(const std::string& name) const { return nlohmann::json::parse(read(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  // Files of the data folder whose names start with `prefix`.
  std::vector<std::filesystem::path> files_starting(const std::string& prefix) const {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
  }

  TestDataRoot data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

}  // namespace quillon::testing
