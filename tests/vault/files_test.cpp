// The vault's files: vault_config.json and vault.json written byte for byte
// in their fixed form, read by the reading rules, found in the account's
// folder (also while nobody is signed in), and a vault left at the data
// folder's top moved into it without overwriting anything.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include "auth/user_switch.h"
#include "support/console_capture.h"
#include "sync/sync_record_change.h"
#include "vault_fixture.h"

namespace quillon::vault::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using VaultFiles = VaultTest;

TEST_F(VaultFiles, ConfigIsWrittenInItsFixedForm) {
  VaultConfig bare;
  bare.createdAt = "2026-01-02T03:04:05+00:00";
  EXPECT_EQ(vault_config_to_json(bare),
            "{\n  \"createdAt\": \"2026-01-02T03:04:05+00:00\",\n  \"version\": 2,\n  \"yubikeyWraps\": []\n}");

  VaultConfig full = bare;
  full.password_hash = "$argon2id$x";
  full.salt = "c2FsdA==";
  full.yubikeyWraps = {{"no serial", std::nullopt, "ch", "ks", "wn", "wk", "t1", 0, false},
                       {"serial zero", 0u, "ch", "ks", "wn", "wk", "t2", 3, true}};
  full.contentKeys = {{"dek:1", "n", "w", 7, "t3"}};
  full.pivWraps = {{"piv", 12345, 130, "cpk", "epk", "ks", "wn", "wk", "t4", 1, false}};
  std::string text = vault_config_to_json(full);
  EXPECT_EQ(text,
            R"({
  "password_hash": "$argon2id$x",
  "salt": "c2FsdA==",
  "createdAt": "2026-01-02T03:04:05+00:00",
  "version": 2,
  "yubikeyWraps": [
    {
      "label": "no serial",
      "challenge": "ch",
      "kekSalt": "ks",
      "wrapNonce": "wn",
      "wrappedVaultKey": "wk",
      "createdAt": "t1",
      "epoch": 0,
      "requiresPassword": false
    },
    {
      "label": "serial zero",
      "serial": 0,
      "challenge": "ch",
      "kekSalt": "ks",
      "wrapNonce": "wn",
      "wrappedVaultKey": "wk",
      "createdAt": "t2",
      "epoch": 3,
      "requiresPassword": true
    }
  ],
  "contentKeys": [
    {
      "keyId": "dek:1",
      "wrapNonce": "n",
      "wrappedKey": "w",
      "epoch": 7,
      "createdAt": "t3"
    }
  ],
  "pivWraps": [
    {
      "label": "piv",
      "serial": 12345,
      "slot": 130,
      "cardPublicKey": "cpk",
      "ephemeralPublicKey": "epk",
      "kekSalt": "ks",
      "wrapNonce": "wn",
      "wrappedVaultKey": "wk",
      "createdAt": "t4",
      "epoch": 1,
      "requiresPassword": false
    }
  ]
})");
  auto back = vault_config_from_json_str(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, full);
  EXPECT_EQ(current_wrap_labels(full, 0), std::vector<std::string>{"no serial"});
  EXPECT_EQ(current_wrap_labels(full, 1), std::vector<std::string>{"piv"});
}

TEST_F(VaultFiles, ConfigReadingRules) {
  const std::string base = R"("createdAt":"t","version":2)";
  const struct {
    std::string json;
    const char* error;  // a prefix of the reader's message, or nullptr when it reads
  } cases[] = {
      {"{" + base + "}", nullptr},
      {R"({"version":2,"createdAt":"t","password_hash":null,"salt":null,"extra":{"a":[1]}})", nullptr},
      {R"({"createdAt":"t","contentKeys":[{"createdAt":"c","keyId":"k","wrappedKey":"w","wrapNonce":"n"}],"version":2})", nullptr},
      {R"({"version":2})", "missing field `createdAt`"},
      {R"({"createdAt":"t"})", "missing field `version`"},
      {"{" + base + R"(,"version":2})", "duplicate field `version`"},
      {"{" + base + R"(,"yubikeyWraps":null})", "invalid type: null, expected a sequence"},
      {R"({"createdAt":"t","version":-1})", "invalid value: integer `-1`, expected u32"},
      {"{" + base + R"(,"contentKeys":[{"keyId":"k","wrapNonce":"n","wrappedKey":"w","createdAt":"c","epoch":null}]})",
       "invalid type: null, expected u32"},
      {"{" + base + R"(,"pivWraps":[{"label":"p","serial":1,"slot":256,"cardPublicKey":"a","ephemeralPublicKey":"b","kekSalt":"c","wrapNonce":"d","wrappedVaultKey":"e","createdAt":"f"}]})",
       "invalid value: integer `256`, expected u8"},
      {"{" + base + R"(,"yubikeyWraps":[{"label":"y","challenge":"c","kekSalt":"k","wrapNonce":"n","createdAt":"t"}]})",
       "missing field `wrappedVaultKey`"},
      {"[", "EOF while parsing a list"},
  };
  for (const auto& c : cases) {
    auto r = vault_config_from_json_str(c.json);
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_THAT(r.error(), StartsWith(c.error)) << c.json;
    EXPECT_THAT(r.error(), HasSubstr(" at line ")) << "the reader's position";
  }
  auto read = vault_config_from_json_str(cases[2].json);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->contentKeys.at(0).epoch, 0u) << "a missing epoch reads as 0";
  EXPECT_TRUE(read->yubikeyWraps.empty());
  EXPECT_TRUE(read->pivWraps.empty());
  auto unknown = vault_config_from_json_str(cases[1].json);
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown->password_hash);
  EXPECT_EQ(vault_config_to_json(*unknown).find("extra"), std::string::npos) << "unknown members are dropped";
}

TEST_F(VaultFiles, EnvelopeIsWrittenInItsFixedFormAndNeedsItsSalt) {
  EncryptedVaultData d{"bm9uY2U=", "Y3Q=", "c2FsdA==", 4, true};
  EXPECT_EQ(encrypted_vault_data_to_json(d), R"({
  "nonce": "bm9uY2U=",
  "ciphertext": "Y3Q=",
  "salt": "c2FsdA==",
  "epoch": 4,
  "twofa": true
})");
  EncryptedVaultData odd{"q\"uote", "back\\slash", "line\nbreak \u00e9", 0, false};
  auto odd_back = encrypted_vault_data_from_json_str(encrypted_vault_data_to_json(odd));
  ASSERT_TRUE(odd_back.ok()) << "any text is escaped";
  EXPECT_EQ(odd_back->nonce, odd.nonce);
  EXPECT_EQ(odd_back->ciphertext, odd.ciphertext);
  EXPECT_EQ(odd_back->salt, odd.salt);
  auto no_salt = encrypted_vault_data_from_json_str(R"({"nonce":"a","ciphertext":"b"})");
  ASSERT_FALSE(no_salt.ok());
  EXPECT_THAT(no_salt.error(), StartsWith("missing field `salt`"));
  auto plain = encrypted_vault_data_from_json_str(R"({"salt":"s","ciphertext":"b","nonce":"a"})");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->epoch, 0u);
  EXPECT_FALSE(plain->twofa);

  // The stored epoch: read from the file, (0, false) for anything unreadable.
  fs::create_directories(vault_dir());
  EXPECT_EQ(vault_stored_epoch().epoch, 0u);
  write_file(data_file(), encrypted_vault_data_to_json(d));
  EXPECT_EQ(vault_stored_epoch().epoch, 4u);
  EXPECT_TRUE(vault_stored_epoch().twofa);
  write_file(data_file(), "{ damaged");
  EXPECT_EQ(vault_stored_epoch().epoch, 0u);
  EXPECT_FALSE(vault_stored_epoch().twofa);
}

TEST_F(VaultFiles, TheFolderIsTheAccountsOrTheLastAccountsAndNeverAnotherPath) {
  auto dir = vault_user_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, vault_dir());
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auth::auth_session_clear();
  auto none = vault_config_path();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No user ID available for vault");
  EXPECT_FALSE(vault_config_exists());
  EXPECT_EQ(vault_stored_epoch().epoch, 0u);

  ASSERT_TRUE(auth::last_user_id_write("earlier-user").ok());
  EXPECT_EQ(*vault_data_path(), vault_dir("earlier-user") / "vault.json");

  for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
    write_file(data() / "last_user_id.txt", bad);
    auto r = vault_user_dir();
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "No user ID available for vault") << bad;
    sign_in(bad);
    EXPECT_FALSE(vault_user_dir().ok()) << "signed in as " << bad;
    auth::auth_session_clear();
  }
  EXPECT_FALSE(fs::exists(data() / "x"));
}

TEST_F(VaultFiles, ALegacyVaultMovesInWithoutOverwritingTheAccountsFiles) {
  write_file(data() / "vault_config.json", "legacy config");
  write_file(data() / "vault.json", "legacy data");
  fs::create_directories(vault_dir());
  write_file(data_file(), "account data");
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(vault_user_dir().ok());
  EXPECT_EQ(read_file(config_file()), "legacy config");
  EXPECT_FALSE(fs::exists(data() / "vault_config.json"));
  EXPECT_EQ(read_file(data_file()), "account data") << "the account's file wins";
  EXPECT_EQ(read_file(data() / "vault.json"), "legacy data") << "and the root-level file stays";
  EXPECT_EQ(console.err_lines(), std::vector<std::string>{"[Vault] Migrated vault_config.json to user-scoped directory"});
}

TEST_F(VaultFiles, SavingTheConfigRecordsAPendingChangeOnlyWithCloudSyncOn) {
  VaultConfig c;
  c.createdAt = "t";
  auto config_changes = [] {
    size_t n = 0;
    for (const auto& p : sync::pending_queue_from_state()) n += p.file_type == sync::SyncFileType::VaultConfig;
    return n;
  };
  ASSERT_TRUE(vault_config_save(c).ok());
  EXPECT_EQ(config_changes(), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(config_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto s = *settings::settings_current();
  s.vaultCloudSyncEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  ASSERT_TRUE(vault_config_save(c).ok());
  ASSERT_TRUE(vault_config_save(c).ok());
  EXPECT_EQ(config_changes(), 1u);

  auto loaded = vault_config_load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, c);
  fs::remove(config_file());
  auto missing = vault_config_load();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Read config error: No such file or directory");
  write_file(config_file(), R"({"version":2})");
  auto bad = vault_config_load();
  ASSERT_FALSE(bad.ok());
  EXPECT_THAT(bad.error(), StartsWith("Parse config error: missing field `createdAt`"));
  EXPECT_EQ(read_file(config_file()), R"({"version":2})") << "left untouched";
}

}  // namespace
}  // namespace quillon::vault::testing
