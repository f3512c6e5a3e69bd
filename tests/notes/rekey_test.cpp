// The walks the vault's content keys drive: rotate, migrate and recover move
// locked fields onto a new key with a backup first; the fold moves plain
// extras of locked notes into their payload.
#include "notes/note_sealing.h"
#include "notes/rekey.h"
#include "notes_fixture.h"
#include "vault/encrypted_field.h"

namespace quillon::notes::testing {
namespace {

const crypto::Key32 kOldVaultKey = key_of(0x11);
const crypto::Key32 kNewKey = key_of(0x22);
const std::string kNewId = "dek:00000000-0000-4000-8000-000000000002";

class Rekey : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    app::log_set_min_level(app::LogLevel::Debug);
  }
  void TearDown() override {
    app::log_set_min_level(app::LogLevel::Info);
    NotesTest::TearDown();
  }

  // A locked note sealed under `key` with `key_id`, added and saved.
  static void add_locked(const std::string& id, const crypto::Key32& key, std::optional<std::string> key_id) {
    Note n;
    n.id = id;
    n.createdAt = n.updatedAt = "2020-01-01T00:00:00+00:00";
    auto field = vault::encrypted_field_seal(key, key_id, crypto::as_bytes(note_payload_to_json({"Title " + id, "c", {}, {}, {}})));
    ASSERT_TRUE(field.ok());
    n.encrypted = *field;
    n.locked = true;
    auto w = notes_store_lock();
    w->notes.push_back(n);
    ASSERT_TRUE(notes_save(std::move(w)).ok());
  }

  static vault::RekeyRequest request(vault::RekeyMode mode, std::optional<crypto::Key32> previous = std::nullopt) {
    return vault::RekeyRequest{mode, key_of(kVaultKeyFill), previous, kNewKey, kNewId};
  }

  static size_t backups(std::string_view kind) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(app::app_data_dir())) {
      const std::string name = e.path().filename().string();
      n += name.starts_with("notes.json.pre-" + std::string(kind) + "-") && name.ends_with(".bak") ? 1 : 0;
    }
    return n;
  }

  static std::optional<std::string> key_id_of(size_t i) { return notes_snapshot().notes[i].encrypted->keyId; }
};

TEST_F(Rekey, MigrateMovesVaultKeyFieldsAndLeavesKeyedOnes) {
  unlock_vault(false);
  add_locked("a", key_of(kVaultKeyFill), std::nullopt);
  add_locked("b", key_of(kContentKeyFill), kContentKeyId);
  const std::string before = read_file(file());
  auto counts = notes_rekey_all(request(vault::RekeyMode::Migrate));
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->notes, 1u);
  EXPECT_EQ(counts->already_current, 1u);
  EXPECT_EQ(key_id_of(0), kNewId);
  EXPECT_EQ(key_id_of(1), kContentKeyId);
  EXPECT_EQ(on_disk().notes[0].encrypted->keyId, kNewId);
  ASSERT_EQ(backups("rekey"), 1u);
  for (const auto& e : fs::directory_iterator(app::app_data_dir()))
    if (e.path().filename().string().starts_with("notes.json.pre-rekey-")) {
      EXPECT_EQ(read_file(e.path()), before);
    }
  EXPECT_TRUE(vault::encrypted_field_decrypt(*notes_snapshot().notes[0].encrypted, kNewKey).ok());
  EXPECT_NE(log().find("migrate walk: healed 1 note(s) + 0 folder(s), 1 already current, 0 failed all keys"),
            std::string::npos);
}

TEST_F(Rekey, ASecondRotationFindsEverythingCurrent) {
  unlock_vault(true);
  add_locked("a", key_of(kContentKeyFill), kContentKeyId);
  add_locked("b", key_of(kVaultKeyFill), std::nullopt);
  ASSERT_EQ(notes_rekey_all(request(vault::RekeyMode::Rotate))->notes, 2u);
  const std::string after_first = read_file(file());
  auto second = notes_rekey_all(request(vault::RekeyMode::Rotate));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->notes, 0u);
  EXPECT_EQ(second->already_current, 2u);
  EXPECT_EQ(backups("rekey"), 1u) << "nothing healed: no backup";
  EXPECT_EQ(read_file(file()), after_first) << "and no save";
  EXPECT_NE(log().find("rotate walk: nothing to do (2 already current)"), std::string::npos);
  // A key id the session does not hold cannot be rotated.
  add_locked("c", key_of(0x44), std::string("dek:unknown"));
  EXPECT_EQ(notes_rekey_all(request(vault::RekeyMode::Rotate))->failed, 1u);
}

TEST_F(Rekey, RecoverHealsOnlyWhatOpensUnderThePreviousKey) {
  unlock_vault(false);
  add_locked("fine", key_of(kVaultKeyFill), std::nullopt);
  add_locked("stranded", kOldVaultKey, std::nullopt);
  add_locked("lost", key_of(0x66), std::nullopt);
  // No notes.json on disk: nothing to back up, the store is still saved.
  fs::remove(file());
  auto counts = notes_rekey_all(request(vault::RekeyMode::Recover, kOldVaultKey));
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->notes, 1u);
  EXPECT_EQ(counts->already_current, 1u);
  EXPECT_EQ(counts->failed, 1u);
  EXPECT_EQ(key_id_of(1), kNewId);
  EXPECT_FALSE(key_id_of(2));
  EXPECT_EQ(backups("rekey"), 0u);
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(Rekey, FoldMovesPlainExtrasIntoThePayload) {
  unlock_vault(false);
  add_locked("a", key_of(kVaultKeyFill), std::nullopt);
  {
    auto w = notes_store_lock();
    w->notes[0].references = {{"r1", "Plain ref", "t"}};
    ASSERT_TRUE(notes_save(std::move(w)).ok());
  }
  ASSERT_TRUE(notes_fold_locked_extras(key_of(kVaultKeyFill)).ok());
  const Note folded = notes_snapshot().notes[0];
  EXPECT_TRUE(folded.references.empty());
  EXPECT_FALSE(folded.encrypted->keyId) << "sealed again under the same key";
  auto payload = note_unseal_payload(folded, key_of(kVaultKeyFill));
  ASSERT_TRUE(payload.ok());
  ASSERT_EQ(payload->references.size(), 1u);
  EXPECT_EQ(payload->references[0].rawText, "Plain ref");
  EXPECT_EQ(payload->title, "Title a");
  EXPECT_EQ(backups("fold"), 1u);
  // Nothing left to fold: no second backup.
  ASSERT_TRUE(notes_fold_locked_extras(key_of(kVaultKeyFill)).ok());
  EXPECT_EQ(backups("fold"), 1u);
}

}  // namespace
}  // namespace quillon::notes::testing
