// A data root of its own with account "user-1" signed in, a fresh locked
// session, protection available and a session log. Creating a vault costs
// two Argon2id runs, so one vault is made once per test program and its files
// copied into each test that needs it (shared_vault()); open_shared() opens
// the session on it without a derivation.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "core/env.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "crypto/key_protection.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "sync/cloud_vault_exists.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/storage/vault_paths.h"
#include "vault/vault_commands.h"
#include "vault/vault_session.h"
#include "support/data_root.h"

namespace quillon::vault::testing {

namespace fs = std::filesystem;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

inline constexpr const char* kPassword = "correct horse";

// The files of one vault made with kPassword, and its key.
struct SharedVault {
  std::string config_text;
  std::string data_text;
  crypto::Key32 key{};
  crypto::Bytes salt;
};

class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::session_log_reset_for_testing();
    settings::settings_store_reset_for_testing();
    crypto::key_protection_reset_for_testing();
    vault_session_reset_for_testing();
    sync::cloud_vault_exists_cache_reset();
    app::set_current_user_provider(auth::current_user_id);
    sign_in("user-1");
    fs::create_directories(app::app_data_dir());
    app::session_log_init();
  }
  void TearDown() override {
    vault_session_reset_for_testing();
    auth::auth_session_clear();
    core::set_clock(nullptr);
    env_.restore();
    settings::settings_store_reset_for_testing();
    crypto::key_protection_reset_for_testing();
    sync::cloud_vault_exists_cache_reset();
    app::session_log_reset_for_testing();
  }

  static void sign_in(const std::string& user) {
    auth::auth_session_set({user, "a@example.com", "token", "fp", core::format_rfc3339(core::clock().utc_now())});
  }
  fs::path data() const { return app::app_data_dir(); }
  fs::path vault_dir(const std::string& user = "user-1") const { return data() / "vault" / user; }
  fs::path config_file() const { return vault_dir() / "vault_config.json"; }
  fs::path data_file() const { return vault_dir() / "vault.json"; }
  std::string log() const { return read_file(*app::session_log_path()); }

  static const SharedVault& shared_vault() {
    static const SharedVault v = [] {
      TempDir root;
      quillon::testing::TestDataRoot env(root.path());
      auto st = vault_create(kPassword, std::nullopt);
      EXPECT_TRUE(st.ok()) << st.error();
      SharedVault s;
      fs::path dir = app::app_data_dir() / "vault" / *auth::current_user_id();
      s.config_text = read_file(dir / "vault_config.json");
      s.data_text = read_file(dir / "vault.json");
      auto config = vault_config_from_json_str(s.config_text);
      s.salt = *crypto::base64_decode(*config->salt);
      s.key = *crypto::argon2id_derive_key(crypto::as_bytes(kPassword), s.salt);
      return s;
    }();
    return v;
  }
  // The shared vault's files in this test's folder.
  void install_shared() {
    const auto& v = shared_vault();
    fs::create_directories(vault_dir());
    write_file(config_file(), v.config_text);
    write_file(data_file(), v.data_text);
  }
  // The shared vault, open in password mode with these entries.
  void open_shared(std::vector<VaultEntry> entries = {}) {
    install_shared();
    crypto::Key32 key = shared_vault().key;
    ASSERT_TRUE(vault_session_open_password(key, shared_vault().salt, std::move(entries), 0).ok());
  }
  void set_stay_unlocked(bool on) {
    auto s = *settings::settings_current();
    s.vaultStayUnlocked = on;
    ASSERT_TRUE(settings::settings_commit(s).ok());
  }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
};

}  // namespace quillon::vault::testing
