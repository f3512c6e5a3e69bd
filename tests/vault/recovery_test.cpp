// The content-key commands over a stand-in of the notes store: rotating the
// content key, and healing locked notes and folders left under an earlier
// vault key with one tap on a stale challenge-response wrap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vault/content_keys.h"
#include "vault/twofa/locked_notes.h"
#include "ceremony_fixture.h"

namespace quillon::vault {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::FakeNotes;
using testing::kFast;
using testing::read_file;
using namespace platform::host;

class Recovery : public testing::CeremonyTest {
 public:
  void SetUp() override {
    CeremonyTest::SetUp();
    notes_.install();
  }
  crypto::Key32 V() const { return shared_vault().key; }
  std::string recover(std::optional<std::string> password = std::nullopt) {
    auto r = cmd_vault_recover_locked_notes(keys(), password, kFast);
    return r ? r->text : "error: " + r.error();
  }
  // A content key record wrapped under `wrapping`.
  static ContentKey record(const std::string& id, const crypto::Key32& key, const crypto::Key32& wrapping) {
    auto sealed = crypto::key_seal32(key, wrapping).value();
    return {id, crypto::base64_encode(sealed.nonce), crypto::base64_encode(sealed.ciphertext), 0,
            "2026-01-01T00:00:00+00:00"};
  }
  LockedHealthCounts health() { return *notes_walks().locked_health(); }

  FakeNotes notes_;
};

TEST_F(Recovery, NotesLeftUnderThePreviousKeyOpenAfterOneTap) {
  const crypto::Key32 previous = crypto::random_key_32();
  const crypto::Key32 dek = crypto::random_key_32();
  enroll_hmac("Key 1", 1001);
  auto old = yubikey::hmac_wrap_create(sim_usb_bus(), previous, "Old", 1001, std::nullopt, 0, kFast);
  ASSERT_TRUE(old) << old.error();
  auto c = config();
  c.yubikeyWraps[0].epoch = 1;  // the key's current wrap
  c.yubikeyWraps.push_back(*old);
  c.contentKeys.push_back(record("dek:old", dek, previous));
  save(c);
  set_stored(1, false);
  notes_.notes = {FakeNotes::seal(previous, std::nullopt, "sealed with the old vault key"),
                  FakeNotes::seal(V(), std::nullopt, "sealed with the current key"),
                  FakeNotes::seal(dek, "dek:old", "sealed with a content key wrapped under the old key")};
  notes_.folders = {FakeNotes::seal(previous, std::nullopt, "folder")};
  content_key_cache_reload();
  LockedHealthCounts before = health();
  EXPECT_EQ(before.failing_notes, 2u);
  EXPECT_EQ(before.failing_folders, 1u);

  clear_events();
  EXPECT_EQ(recover(), R"({"notesHealed":1,"foldersHealed":1,"alreadyCurrent":2,"failed":0})");
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap"));
  EXPECT_FALSE(yubikey_awaiting_tap().load());
  LockedHealthCounts after = health();
  EXPECT_EQ(after.failing_notes + after.failing_folders, 0u);
  EXPECT_EQ(notes_.notes[0].keyId, "dek:old") << "healed onto the current content key";
  EXPECT_EQ(notes_.folders[0].keyId, "dek:old");
  EXPECT_EQ(FakeNotes::open(notes_.notes[0]), "sealed with the old vault key");
  EXPECT_EQ(content_keys_unwrap_all(config().contentKeys, V()).failed, 0u) << "the content key now hangs on the current key";
  EXPECT_THAT(log(), HasSubstr("[vault/yubikey] recover: stale wrap 'Old' (epoch 0, current 1) unwrapped a previous "
                               "vault key"));
  EXPECT_THAT(log(), HasSubstr("recover_locked_notes: re-wrapped 1 stale content key(s) onto the current vault key"));
}

TEST_F(Recovery, WithNothingFailingNoKeyIsTouched) {
  notes_.notes = {FakeNotes::seal(V(), std::nullopt, "fine")};
  EXPECT_EQ(recover(), R"({"notesHealed":0,"foldersHealed":0,"alreadyCurrent":0,"failed":0})");
  EXPECT_TRUE(events().empty());
  EXPECT_THAT(log(), HasSubstr("recover_locked_notes: nothing failing \u2014 no tap needed"));
}

TEST_F(Recovery, RefusalsSayWhatIsMissing) {
  notes_.notes = {FakeNotes::seal(crypto::random_key_32(), std::nullopt, "unreadable")};
  EXPECT_EQ(recover(), "error: No stale YubiKey wraps \u2014 no previous vault key to recover");

  auto c = config();
  auto stale = named_wrap("Old", 1001, 0);
  stale.requiresPassword = true;
  c.yubikeyWraps.push_back(stale);
  save(c);
  set_stored(1, false);
  EXPECT_EQ(recover(), "error: Every stale wrap requires the master password \u2014 retry with the password");
  // With the password the wrap is tried; no key is plugged in.
  EXPECT_THAT(recover("the password"), StartsWith("error: No stale wrap unwrapped with the inserted key: "));
  EXPECT_FALSE(yubikey_awaiting_tap().load());

  vault_lock_session();
  EXPECT_EQ(recover(), "error: Vault must be unlocked");
  EXPECT_EQ(cmd_vault_rotate_content_key().error(), "Vault must be unlocked");
}

TEST_F(Recovery, EachRotationReSealsEveryLockedItem) {
  notes_.notes = {FakeNotes::seal(V(), std::nullopt, "a"), FakeNotes::seal(V(), std::nullopt, "b")};
  notes_.folders = {FakeNotes::seal(V(), std::nullopt, "f")};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto r = cmd_vault_rotate_content_key();
    ASSERT_TRUE(r) << r.error();
    auto report = nlohmann::json::parse(r->text);
    EXPECT_EQ(report["notesRotated"], 2);
    EXPECT_EQ(report["foldersRotated"], 1);
    EXPECT_EQ(report["alreadyCurrent"], 0);
    EXPECT_EQ(report["failed"], 0);
    EXPECT_EQ(notes_.notes[1].keyId, report["newKeyId"].get<std::string>());
    EXPECT_EQ(FakeNotes::open(notes_.notes[1]), "b");
  }
}

}  // namespace
}  // namespace quillon::vault
