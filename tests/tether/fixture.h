// What the tether tests share: a data folder of their own, a signed-in
// account and, when a test wants it, the account's zcrypt key in the slot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "support/data_root.h"
#include "support/temp_dir.h"
#include "zcrypt/key_slot.h"

namespace quillon::tether::test {

class TetherFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(data());
    app::set_current_user_provider(auth::current_user_id);
    app::session_log_reset_for_testing();
    app::session_log_init();
  }
  void TearDown() override {
    zcrypt::zcrypt_key_clear();
    auth::auth_session_clear();
    app::session_log_reset_for_testing();
  }
  std::filesystem::path data() const { return root_.dir(); }
  void sign_in(const std::string& user = "User-1", const std::string& token = "tok-1") {
    auth::auth_session_set({user, "a@example.com", token, "fp-self", "2999-01-01T00:00:00+00:00"});
  }
  void hold_key(uint8_t fill = 0x42, const std::string& id = "nk:one") {
    crypto::Key32 k;
    k.fill(fill);
    zcrypt::zcrypt_key_install(id, k);
  }
  std::string log() const {
    auto p = app::session_log_path();
    return p ? quillon::testing::read_file(*p) : std::string();
  }

  quillon::testing::TestDataRoot root_;
};

}  // namespace quillon::tether::test
