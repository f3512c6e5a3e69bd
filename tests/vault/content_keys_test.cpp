// Content keys and sealed fields: which key is current, how re-wrapping
// counts, that a named key never falls back to the vault key, and what the
// unlock pass adds, caches, migrates and logs.
#include <gmock/gmock.h>

#include "core/json_writer.h"
#include "core/strict_json.h"
#include "crypto/aead.h"
#include "support/fault_env.h"
#include "vault/content_keys.h"
#include "vault/encrypted_field.h"
#include "vault/notes_walks.h"
#include "vault_fixture.h"
#include "zcrypt/key_slot.h"

namespace quillon::vault::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

crypto::Key32 key_of(uint8_t fill) {
  crypto::Key32 k;
  k.fill(fill);
  return k;
}

ContentKey record(const std::string& id, const crypto::Key32& key, const crypto::Key32& under,
                  const std::string& created_at, uint32_t epoch = 0) {
  auto w = crypto::key_seal32(key, under);
  return ContentKey{id, crypto::base64_encode(w->nonce), crypto::base64_encode(w->ciphertext), epoch, created_at};
}

class ContentKeys : public VaultTest {
 protected:
  void TearDown() override {
    notes_walks_set({});
    zcrypt::zcrypt_key_clear();
    VaultTest::TearDown();
  }
  // The shared vault with these records, opened.
  void open_with(const std::vector<ContentKey>& records) {
    install_shared();
    auto config = *vault_config_from_json_str(shared_vault().config_text);
    config.contentKeys = records;
    write_file(config_file(), vault_config_to_json(config));
    crypto::Key32 k = shared_vault().key;
    ASSERT_TRUE(vault_session_open_password(k, shared_vault().salt, {}, 0).ok());
  }
};

TEST_F(ContentKeys, TheNewestKeyIsCurrentAndATieGoesToTheGreaterId) {
  auto ids = [](std::initializer_list<const char*> l) {
    std::vector<UnwrappedKey> out;
    for (const char* id : l) out.push_back({id, key_of(1)});
    return out;
  };
  const std::vector<ContentKey> records = {{"dek:b", "", "", 0, "2026-01-01T00:00:00+00:00"},
                                           {"dek:a", "", "", 9, "2026-01-02T00:00:00+00:00"},
                                           {"dek:c", "", "", 0, "2026-01-02T00:00:00+00:00"},
                                           {"nk:zzz", "", "", 0, "2027-01-01T00:00:00+00:00"}};
  EXPECT_EQ(content_key_pick_current(ids({"dek:b", "dek:a", "dek:c", "nk:zzz"}), records), "dek:c");
  EXPECT_EQ(content_key_pick_current(ids({"dek:c", "dek:a", "dek:b"}), records), "dek:c") << "wherever it stands";
  EXPECT_EQ(content_key_pick_current(ids({"dek:b", "dek:a"}), records), "dek:a") << "the epoch takes no part";
  EXPECT_EQ(content_key_pick_current(ids({"nk:zzz"}), records), std::nullopt) << "the notes key is never current";
  EXPECT_EQ(content_key_pick_current(ids({"dek:unlisted", "dek:b"}), records), "dek:b") << "no record: createdAt \"\"";
  EXPECT_THAT(content_key_id_new(), MatchesRegex("dek:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_EQ(content_key_id_new().size(), 40u);
}

TEST_F(ContentKeys, RewrapCountsAndTheRewrappedKeyBecomesCurrent) {
  const auto old_key = key_of(1), new_key = key_of(2), other = key_of(3);
  std::vector<ContentKey> records = {record("dek:already", key_of(10), new_key, "2026-05-01T00:00:00+00:00", 4),
                                     record("dek:moved", key_of(11), old_key, "2026-01-01T00:00:00+00:00", 1),
                                     record("dek:lost", key_of(12), other, "2026-01-01T00:00:00+00:00", 1)};
  const auto before = records;
  auto counts = content_keys_rewrap(records, old_key, new_key, 4);
  EXPECT_EQ(counts.rewrapped, 1u);
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(records[0], before[0]);
  EXPECT_EQ(records[2], before[2]);
  EXPECT_EQ(records[1].epoch, 4u);
  EXPECT_GT(records[1].createdAt, before[0].createdAt);
  EXPECT_NE(records[1].wrapNonce, before[1].wrapNonce);
  auto unwrapped = content_keys_unwrap_all(records, new_key);
  EXPECT_EQ(unwrapped.failed, 1u);
  ASSERT_EQ(unwrapped.keys.size(), 2u);
  EXPECT_EQ(unwrapped.keys[1].key, key_of(11));
  EXPECT_EQ(content_key_pick_current(unwrapped.keys, records), "dek:moved");
  EXPECT_THAT(log(), HasSubstr("[vault/2fa] ceremony: content key 'dek:lost' unwraps under neither old nor new vault key"));
  EXPECT_THAT(log(), HasSubstr("content key 'dek:lost' (epoch 1) does not unwrap under the session vault key"));
}

TEST_F(ContentKeys, ANamedKeyNeverFallsBackToTheVaultKey) {
  open_with({record("dek:known", key_of(20), shared_vault().key, "2026-01-01T00:00:00+00:00")});
  content_key_cache_reload();
  const crypto::Key32& vault_key = shared_vault().key;
  auto under_vault = *encrypted_field_seal(vault_key, std::nullopt, crypto::as_bytes("{\"title\":\"a\"}"));
  EXPECT_EQ(crypto::as_text(*encrypted_field_open(under_vault, vault_key)), "{\"title\":\"a\"}");

  auto named = under_vault;
  named.keyId = "dek:unknown";
  auto refused = encrypted_field_open(named, vault_key);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Content key 'dek:unknown' not available in this session");

  auto sealed = *encrypted_field_seal(key_of(20), std::string("dek:known"), crypto::as_bytes("payload"));
  EXPECT_EQ(crypto::as_text(*encrypted_field_open(sealed, vault_key)), "payload");
  auto sealing = vault_sealing_key();
  ASSERT_TRUE(sealing);
  EXPECT_EQ(sealing->key_id, "dek:known");
  EXPECT_EQ(sealing->key, key_of(20));

  vault_lock_session();
  EXPECT_FALSE(encrypted_field_open(sealed, vault_key).ok()) << "the cache goes with the lock";

  // The record form.
  std::string text;
  core::JsonWriter w(text, false);
  encrypted_field_write_json(w, under_vault);
  EXPECT_EQ(text.find("keyId"), std::string::npos);
  auto read = encrypted_field_from_json(*core::parse_json(R"({"nonce":"n","ciphertext":"c","keyId":null})", core::JsonForm::Text),
                                        core::JsonForm::Text);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->keyId);
}

TEST_F(ContentKeys, TheUnlockPassBootstrapsOnceWrapsTheNotesKeyAndReportsWhatDoesNotUnwrap) {
  crypto::Key32 nk = key_of(0x33);
  zcrypt::zcrypt_key_install("nk:notes-1", nk);
  open_with({record("nk:stale", key_of(5), key_of(6), "2026-01-01T00:00:00+00:00", 2)});
  std::vector<RekeyRequest> walks;
  notes_walks_set({[&](const RekeyRequest& r) -> core::Result<RekeyCounts> {
                     walks.push_back(r);
                     return RekeyCounts{2, 1, 0, 0};
                   },
                   nullptr, nullptr});
  content_keys_unlock_pass();

  auto config = *vault_config_load();
  ASSERT_EQ(config.contentKeys.size(), 3u) << "the stale record stays; one dek: bootstrapped; the notes key wrapped";
  const ContentKey& dek = config.contentKeys[1];
  EXPECT_THAT(dek.keyId, MatchesRegex("dek:.{36}"));
  EXPECT_EQ(dek.wrapNonce.size(), 16u);
  EXPECT_EQ(dek.wrappedKey.size(), 64u);
  EXPECT_EQ(config.contentKeys[2].keyId, "nk:notes-1");
  EXPECT_EQ(vault_session_cached_key_ids(), (std::vector<std::string>{dek.keyId, "nk:notes-1"}));
  EXPECT_EQ(vault_session_current_content_key_id(), dek.keyId);
  EXPECT_EQ(vault_session_cached_key("nk:notes-1"), key_of(0x33));

  ASSERT_EQ(walks.size(), 1u);
  EXPECT_EQ(walks[0].mode, RekeyMode::Migrate);
  EXPECT_EQ(walks[0].new_key_id, dek.keyId);
  EXPECT_EQ(walks[0].vault_key, shared_vault().key);
  std::string text = log();
  EXPECT_THAT(text, HasSubstr("[vault/2fa] content keys: bootstrapped " + dek.keyId));
  EXPECT_THAT(text, HasSubstr("[vault/2fa] content keys: added notes-key wrap nk:notes-1"));
  EXPECT_THAT(text, HasSubstr("content key 'nk:stale' (epoch 2) does not unwrap"));
  EXPECT_THAT(text, HasSubstr("[vault/2fa] content keys: 1 of 3 failed to unwrap this session"));
  EXPECT_THAT(text, HasSubstr("content keys: migrated 2 note(s) + 1 folder(s) onto " + dek.keyId + " (0 failed)"));

  content_keys_unlock_pass();
  EXPECT_EQ(vault_config_load()->contentKeys.size(), 3u) << "nothing is added twice";
}

TEST_F(ContentKeys, ABootstrapThatCannotBeSavedLeavesSealingOnTheVaultKey) {
  open_with({});
  auto faults = std::make_shared<quillon::testing::FaultEnv>();
  core::set_env(faults);
  faults->arm();
  faults->fail_nth(quillon::testing::FaultOp::Rename, 1, EACCES);
  content_keys_unlock_pass();
  env_.restore();
  EXPECT_THAT(log(), HasSubstr("ERROR [pid="));
  EXPECT_THAT(log(), HasSubstr("[vault/2fa] content-key unlock pass failed (vault stays unlocked; notes fall back to "
                               "vault-key encryption): Write error: "));
  EXPECT_TRUE(vault_session_cached_key_ids().empty());
  auto sealing = vault_sealing_key();
  ASSERT_TRUE(sealing);
  EXPECT_FALSE(sealing->key_id);
  EXPECT_EQ(sealing->key, shared_vault().key);
  EXPECT_TRUE(vault_config_load()->contentKeys.empty());
}

TEST_F(ContentKeys, RotationAddsTheNewCurrentKeyAndHandsItToTheWalk) {
  open_with({record("dek:old", key_of(7), shared_vault().key, "2026-01-01T00:00:00+00:00")});
  content_key_cache_reload();
  std::optional<RekeyRequest> seen;
  notes_walks_set({[&](const RekeyRequest& r) -> core::Result<RekeyCounts> {
                     seen = r;
                     return RekeyCounts{1, 0, 3, 1};
                   },
                   nullptr, nullptr});
  auto report = content_key_rotate();
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(vault_session_current_content_key_id(), report->new_key_id);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->mode, RekeyMode::Rotate);
  EXPECT_EQ(seen->new_key_id, report->new_key_id);
  EXPECT_EQ(report->notes_rotated, 1u);
  EXPECT_EQ(report->already_current, 3u);
  EXPECT_EQ(vault_config_load()->contentKeys.size(), 2u);
  EXPECT_THAT(log(), HasSubstr("content key ROTATED to " + report->new_key_id +
                               ": 1 note(s) + 0 folder(s) re-encrypted, 3 already current, 1 failed"));
  vault_lock_session();
  EXPECT_EQ(content_key_rotate().error(), "Vault is locked");
}

}  // namespace
}  // namespace quillon::vault::testing
