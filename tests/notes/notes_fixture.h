// A data root of its own with "user-1" signed in, an empty notes store, no
// notes key, the vault locked, and a session log. Helpers hold the notes key,
// open the vault under a fixed key (with or without a current content key)
// and read notes.json back.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "crypto/key_protection.h"
#include "notes/note_records.h"
#include "notes/notes_store.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "vault/vault_session.h"
#include "zcrypt/key_slot.h"
#include "support/data_root.h"

namespace quillon::notes::testing {

namespace fs = std::filesystem;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

inline crypto::Key32 key_of(uint8_t fill) {
  crypto::Key32 k;
  k.fill(fill);
  return k;
}

inline constexpr uint8_t kNotesKeyFill = 7;
inline constexpr uint8_t kVaultKeyFill = 0x5a;
inline constexpr uint8_t kContentKeyFill = 0x3c;
inline const std::string kContentKeyId = "dek:00000000-0000-4000-8000-000000000001";

class NotesTest : public ::testing::Test {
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
    settings::settings_store_reset_for_testing();
    zcrypt::zcrypt_key_clear();
    vault::vault_lock_session();
    notes_store_reset();
  }

  static void hold_notes_key(uint8_t fill = kNotesKeyFill, const std::string& id = "nk:test") {
    auto k = key_of(fill);
    zcrypt::zcrypt_key_install(id, k);
    ASSERT_TRUE(zcrypt::zcrypt_key_present());
  }
  // The vault open under the fixed key; with a current content key when asked.
  static void unlock_vault(bool content_key = true) {
    auto k = key_of(kVaultKeyFill);
    ASSERT_TRUE(vault::vault_session_open_password(k, crypto::Bytes(32, 1), {}, 0).ok());
    if (!content_key) return;
    std::vector<std::pair<std::string, crypto::Key32>> keys{{kContentKeyId, key_of(kContentKeyFill)}};
    ASSERT_TRUE(vault::vault_session_cache_install(keys, kContentKeyId));
  }
  static void lock_vault() { vault::vault_lock_session(); }

  static fs::path file() { return app::app_data_dir() / "notes.json"; }
  static NotesData on_disk() {
    auto d = notes_data_from_text(read_file(file()));
    EXPECT_TRUE(d.ok()) << d.error();
    return d.ok() ? *d : NotesData{};
  }
  std::string log() const { return read_file(*app::session_log_path()); }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
};

}  // namespace quillon::notes::testing
