// A data folder of its own for each settings store test, a manual clock, and
// a store that loads afresh.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/runtime/settings_reactions.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"

namespace quillon::settings::testing {

class StoreTest : public ::testing::Test {
 protected:
  // 2025-12-06T05:46:40Z
  static constexpr auto kStart = std::chrono::seconds(1'765'000'000);

  void SetUp() override {
    setenv("ZORVA_DATA_ROOT", root_.path().c_str(), 1);
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + kStart);
    core::set_clock(clock_);
    restart();
  }
  void TearDown() override {
    restart();
    core::set_clock(nullptr);
    unsetenv("ZORVA_DATA_ROOT");
  }

  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file(const std::string& name) const { return dir() / name; }
  std::string read(const std::string& name) const { return quillon::testing::read_file(file(name)); }
  void write(const std::string& name, const std::string& text) const {
    quillon::testing::write_file(file(name), text);
  }
  nlohmann::json read_json(const std::string& name) const { return nlohmann::json::parse(read(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  // Files of the data folder whose names start with `prefix`.
  std::vector<std::filesystem::path> files_starting(const std::string& prefix) const {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
  }
  // A fresh process: both copies, the OS-specific store and the list stores
  // load again; no feature call points installed.
  void restart() {
    settings_store_reset_for_testing();
    chords_store_reset_for_testing();
    keyboard_layers_store_reset_for_testing();
    empowered_alt_store_reset_for_testing();
    settings_reactions_set({});
  }

  quillon::testing::TempDir root_;
  std::shared_ptr<core::ManualClock> clock_;
};

}  // namespace quillon::settings::testing
