// A data root of its own with "user-1" signed in, an empty store, both
// rollout states forgotten, no zcrypt key and a session log.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "crypto/key_protection.h"
#include "support/temp_dir.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "zcrypt/key_slot.h"
#include "support/data_root.h"

namespace quillon::unprotected_passwords::testing {

namespace fs = std::filesystem;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

inline crypto::Key32 test_key(uint8_t fill) {
  crypto::Key32 k;
  k.fill(fill);
  return k;
}

inline UnprotectedPassword entry(const std::string& id, const std::string& abbr = "gm",
                                 const std::string& password = "hunter2") {
  UnprotectedPassword e;
  e.id = id;
  e.name = "Mail " + id;
  e.abbreviation = abbr;
  e.username = "me@example.com";
  e.password = password;
  e.tags = {"work"};
  e.createdAt = "2026-01-01T00:00:00+00:00";
  e.updatedAt = "2026-01-01T00:00:00+00:00";
  return e;
}
inline UnprotectedPasswordData parse(const std::string& text) {
  auto d = unprotected_password_data_from_json_str(text);
  EXPECT_TRUE(d.ok()) << d.error();
  return d.ok() ? *d : UnprotectedPasswordData{};
}


class UnprotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::session_log_reset_for_testing();
    crypto::key_protection_reset_for_testing();
    app::set_current_user_provider([] { return std::optional<std::string>("user-1"); });
    fs::create_directories(app::app_data_dir());
    app::session_log_init();
    reset_state();
  }
  void TearDown() override {
    reset_state();
    app::set_current_user_provider(nullptr);
    crypto::key_protection_reset_for_testing();
    app::session_log_reset_for_testing();
  }
  static void reset_state() {
    zcrypt::zcrypt_key_clear();
    seal_rollout_forget();
    zc_state_forget();
    unprotected_passwords_forget();
  }

  static void install_key(uint8_t fill = 7, const std::string& id = "nk:test") {
    auto k = test_key(fill);
    zcrypt::zcrypt_key_install(id, k);
    ASSERT_TRUE(zcrypt::zcrypt_key_present());
  }
  // Sealing on: the rollout latched and a key held.
  static void sealing_on() {
    seal_rollout_latch("test");
    install_key();
  }

  static core::Status add_and_save(UnprotectedPassword e) {
    auto hold = unprotected_passwords_lock();
    hold->passwords.push_back(std::move(e));
    return unprotected_passwords_save(std::move(hold));
  }

  fs::path file() const { return app::app_data_dir() / "unprotected_passwords.json"; }
  std::string log() const { return read_file(*app::session_log_path()); }
  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
};

}  // namespace quillon::unprotected_passwords::testing
