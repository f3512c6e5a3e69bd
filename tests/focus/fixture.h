// A focus test: a data folder of its own and a manual clock
// (support/data_folder_test.h), a signed-in session whose device fingerprint
// is "fp", and recording focus parts.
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
#include "focus/focus_enforcement.h"
#include "focus/focus_parts.h"
#include "focus/focus_store.h"
#include "settings/store/settings_store.h"
#include "support/data_folder_test.h"

namespace quillon::focus::testing {

class FocusTest : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app::session_log_reset_for_testing();
    app::session_log_init();
    settings::settings_store_reset_for_testing();
    app::set_current_user_provider(auth::current_user_id);
    auth::auth_session_set({"user-1", "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
    FocusParts parts;
    parts.block_screen_show = [this](shell::App*, const std::string& text) {
      shown_.push_back(text);
      return true;
    };
    parts.block_screen_hide = [this](shell::App*) { ++hides_; };
    parts.emit_to_all = [this](std::string_view event, const nlohmann::json& payload) {
      events_.push_back(std::string(event) + ":" + payload.dump());
    };
    parts.tombstone_record = [this](const std::string& id) { tombstones_.push_back(id); };
    parts.pointer_speed_restore = [this] { events_.push_back("pointer-restored"); };
    parts.app_exit = [this](shell::App*, int code) { exits_.push_back(code); };
    focus_connect(std::move(parts));
    focus_store_reset();
    focus_server_handle_forget();
  }
  void TearDown() override {
    focus_stop_enforcement();
    finish_threads();
    focus_connect({});
    focus_store_reset();
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    DataFolderTest::TearDown();
  }
  // Lets every enforcement thread see the raised generation and end.
  void finish_threads() {
    for (int i = 0; i < 50 && !focus_threads_idle(); ++i) {
      clock_->advance(std::chrono::milliseconds(kPollStepMs));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    focus_threads_wait_idle();
  }
  using DataFolderTest::file;
  using DataFolderTest::read;
  using DataFolderTest::read_json;
  using DataFolderTest::write;
  std::filesystem::path file() const { return file(kFocusProfilesFile); }
  std::string read() const { return read(kFocusProfilesFile); }
  nlohmann::json read_json() const { return read_json(kFocusProfilesFile); }
  void write(const std::string& text) const { write(kFocusProfilesFile, text); }
  static nlohmann::json profile(const std::string& id, const std::string& device, nlohmann::json extra = {}) {
    nlohmann::json p{{"id", id}, {"name", "n-" + id}};
    if (!device.empty() || extra.is_null()) p["deviceId"] = device;
    if (extra.is_object()) p.update(extra);
    return p;
  }
  std::string log() const { return quillon::testing::read_file(*app::session_log_path()); }
  void set_settings(const std::function<void(settings::Settings&)>& edit) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s) << s.error();
    edit(*s);
    ASSERT_TRUE(settings::settings_commit(std::move(*s)));
  }
  settings::Settings current() { return *settings::settings_current(); }

  std::vector<std::string> shown_;
  int hides_ = 0;
  std::vector<std::string> events_;
  std::vector<std::string> tombstones_;
  std::vector<int> exits_;
};

}  // namespace quillon::focus::testing
