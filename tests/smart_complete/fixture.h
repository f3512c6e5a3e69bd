// A data folder of its own for each test, with snippets.json and
// genius_snippets.json written by the test, the listener's shared state,
// expansion connected to a recording delivery, and main-thread work run at
// once.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "expansion/expansion_sources.h"
#include "genius/genius_store.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/hook_state.h"
#include "keyboard/key_buffer.h"
#include "platform/macos/main_thread.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"
#include "smart_complete/pick_threads.h"
#include "smart_complete/popup_state.h"
#include "snippets/snippet_store.h"
#include "support/temp_dir.h"
#include "templates/template_store.h"
#include "support/data_root.h"

namespace quillon::smart_complete::testing {

struct Delivered {
  std::string text;
  uint64_t deleted = 0;
  bool operator==(const Delivered&) const = default;
};

class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kOld = "2024-01-01T00:00:00+00:00";

  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    settings::settings_store_reset_for_testing();
    snippets::snippets_store_reset();
    genius::genius_store_reset();
    templates::templates_store_reset();
    ASSERT_TRUE(keyboard::keyboard_listener_start().ok());
    keyboard::key_buffer_clear();
    keyboard::expansion_undoer_deactivate();
    platform::macos::main_thread_set_poster([](std::function<void()> fn) {
      fn();
      return true;
    });
    shell::WindowBuildSpec spec;
    spec.label = kPopupLabel;
    spec.page = "popup.html";
    ASSERT_TRUE(shell::window_build(spec).ok());
    expansion::ExpansionParts parts;
    auto record = [this](std::string_view text, uint64_t n) -> core::Status {
      std::lock_guard g(mu_);
      delivered_.push_back({std::string(text), n});
      return {};
    };
    parts.delivery.cursor_expansion_run = record;
    parts.delivery.paste_expansion_pipeline = record;
    parts.sources.session_verified = [] { return true; };
    expansion::expansion_connect(std::move(parts));
  }
  void TearDown() override {
    smart_complete_threads().wait_idle();
    expansion::expansion_connect({});
    smart_complete_hide();
    shell::window_destroy(kPopupLabel);
    platform::macos::main_thread_set_poster(nullptr);
    keyboard::key_buffer_clear();
    snippets::snippets_store_reset();
    genius::genius_store_reset();
    templates::templates_store_reset();
    settings::settings_store_reset_for_testing();
    data_root_.reset();
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  void write(const char* name, const nlohmann::json& j) const {
    quillon::testing::write_file(dir() / name, j.dump(2));
  }
  static nlohmann::json snippet(const std::string& id, const std::string& abbr, const std::string& content,
                                nlohmann::json extra = {}) {
    nlohmann::json s{{"id", id},           {"name", "n-" + id}, {"abbreviation", abbr}, {"content", content},
                     {"tags", nlohmann::json::array()}, {"createdAt", kOld}, {"updatedAt", kOld}, {"useCount", 0},
                     {"disabled", false},  {"isRichText", false}, {"sortOrder", 0}};
    if (extra.is_object()) s.update(extra);
    return s;
  }
  void write_snippets(const nlohmann::json& list) const { write("snippets.json", {{"snippets", list}, {"settings", nlohmann::json::object()}}); }
  void type(const std::string& text) {
    for (char c : text) keyboard::key_buffer_push(std::string(1, c));
  }
  std::vector<Delivered> delivered() {
    smart_complete_threads().wait_idle();
    std::lock_guard g(mu_);
    return delivered_;
  }
  void change_settings(const std::function<void(settings::Settings&)>& f) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    auto v = s.value();
    f(v);
    ASSERT_TRUE(settings::settings_commit(v).ok());
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::mutex mu_;
  std::vector<Delivered> delivered_;
};

}  // namespace quillon::smart_complete::testing
