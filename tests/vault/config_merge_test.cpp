// Merging two copies of vault_config.json: wraps added on either side both
// survive, tombstoned labels stay gone, the version follows the wraps, and
// the canonical text ignores list order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault/storage/vault_config.h"
#include "vault/vault_config_merge.h"

namespace quillon::vault {
namespace {

YubiKeyWrap yk(const std::string& label, const std::string& created, const std::string& tag = "w") {
  YubiKeyWrap w;
  w.label = label;
  w.challenge = "Y2g=";
  w.kekSalt = "c2E=";
  w.wrapNonce = "bm8=";
  w.wrappedVaultKey = tag;
  w.createdAt = created;
  return w;
}

PivWrap piv(const std::string& label) {
  PivWrap w;
  w.label = label;
  w.serial = 7;
  w.slot = 0x9d;
  w.cardPublicKey = w.ephemeralPublicKey = w.kekSalt = w.wrapNonce = w.wrappedVaultKey = "AA==";
  w.createdAt = "2026-01-01T00:00:00+00:00";
  return w;
}

ContentKey ck(const std::string& id) { return ContentKey{id, "bm8=", "a2V5", 0, "2026-01-01T00:00:00+00:00"}; }

VaultConfig config(const std::string& hash, uint32_t version = 2) {
  VaultConfig c;
  c.password_hash = hash;
  c.salt = "c2FsdA==";
  c.createdAt = "2026-01-01T00:00:00+00:00";
  c.version = version;
  return c;
}

VaultConfig parsed(const std::string& text) {
  auto c = vault_config_from_json_str(text);
  EXPECT_TRUE(c.ok()) << c.error();
  return c.ok() ? *c : VaultConfig{};
}

std::vector<std::string> labels(const VaultConfig& c) {
  std::vector<std::string> out;
  for (const auto& w : c.yubikeyWraps) out.push_back(w.label);
  for (const auto& w : c.pivWraps) out.push_back("piv:" + w.label);
  for (const auto& k : c.contentKeys) out.push_back("key:" + k.keyId);
  return out;
}

TEST(VaultConfigMerge, WrapsFromBothSidesAndRemovals) {
  struct Case {
    const char* name;
    sync::IdSet local_removed, cloud_removed;
    std::vector<std::string> expected;
    unsigned local_added, cloud_added, conflicts;
  } cases[] = {
      {"nothing removed", {}, {}, {"A", "B", "S", "piv:P", "key:k1", "key:k2"}, 1, 1, 1},
      {"cloud removed A and P", {}, {"A", "P"}, {"B", "S", "key:k1", "key:k2"}, 0, 1, 1},
      // A content key whose id equals a removed label is kept.
      {"local removed B and k1", {"B", "k1"}, {}, {"A", "S", "piv:P", "key:k1", "key:k2"}, 1, 0, 1},
  };
  VaultConfig local = config("local-hash");
  local.yubikeyWraps = {yk("S", "2026-02-01T00:00:00+00:00", "local"), yk("A", "2026-01-01T00:00:00+00:00")};
  local.pivWraps = {piv("P")};
  local.contentKeys = {ck("k1")};
  VaultConfig cloud = config("cloud-hash");
  cloud.yubikeyWraps = {yk("B", "2026-01-01T00:00:00+00:00"), yk("S", "2026-02-01T00:00:00+00:00", "cloud")};
  cloud.contentKeys = {ck("k2")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = vault_config_merge(vault_config_to_json(local), vault_config_to_json(cloud), c.local_removed,
                                c.cloud_removed, true);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(labels(parsed(m->text)), c.expected);
    EXPECT_EQ(m->local_added, c.local_added);
    EXPECT_EQ(m->cloud_added, c.cloud_added);
    EXPECT_EQ(m->conflicts, c.conflicts);
  }
}

TEST(VaultConfigMerge, TiesBaseAndVersion) {
  VaultConfig local = config("local-hash", 1), cloud = config("cloud-hash", 3);
  local.yubikeyWraps = {yk("S", "2026-02-01T00:00:00+00:00", "local")};
  cloud.yubikeyWraps = {yk("S", "2026-02-01T00:00:00+00:00", "cloud")};
  auto tie = vault_config_merge(vault_config_to_json(local), vault_config_to_json(cloud), {}, {}, true);
  ASSERT_TRUE(tie.ok()) << tie.error();
  const VaultConfig t = parsed(tie->text);
  EXPECT_EQ(t.yubikeyWraps.at(0).wrappedVaultKey, "local");  // equal times keep the local wrap
  EXPECT_EQ(t.password_hash, "local-hash");
  EXPECT_EQ(t.version, 2u);  // version 1 with a wrap left

  cloud.yubikeyWraps[0].createdAt = "2026-03-01T00:00:00+00:00";
  auto newer = vault_config_merge(vault_config_to_json(local), vault_config_to_json(cloud), {}, {}, false);
  ASSERT_TRUE(newer.ok()) << newer.error();
  const VaultConfig n = parsed(newer->text);
  EXPECT_EQ(n.yubikeyWraps.at(0).wrappedVaultKey, "cloud");
  EXPECT_EQ(n.password_hash, "cloud-hash");  // the cloud is the base
  EXPECT_EQ(n.version, 3u);

  // No wraps at all: the base's version stays whatever it is.
  auto bare = vault_config_merge(vault_config_to_json(config("x", 1)), vault_config_to_json(config("y", 5)), {}, {}, true);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(parsed(bare->text).version, 1u);
}

TEST(VaultConfigMerge, CanonicalTextAndErrors) {
  VaultConfig a = config("h");
  a.yubikeyWraps = {yk("B", "2026-01-01T00:00:00+00:00"), yk("A", "2026-01-01T00:00:00+00:00")};
  VaultConfig b = a;
  std::swap(b.yubikeyWraps[0], b.yubikeyWraps[1]);
  EXPECT_NE(vault_config_to_json(a), vault_config_to_json(b));
  EXPECT_EQ(*vault_config_canonical(vault_config_to_json(a)), *vault_config_canonical(vault_config_to_json(b)));
  // A merge of a copy with itself equals its canonical text: nothing to save
  // or upload.
  auto self = vault_config_merge(vault_config_to_json(a), vault_config_to_json(b), {}, {}, true);
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(self->text, *vault_config_canonical(vault_config_to_json(a)));

  auto bad = vault_config_merge("{}", vault_config_to_json(a), {}, {}, true);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("Failed to parse local vault_config: ")) << bad.error();
  bad = vault_config_merge(vault_config_to_json(a), "not json", {}, {}, true);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("Failed to parse cloud vault_config: ")) << bad.error();
  EXPECT_FALSE(vault_config_canonical("[]").ok());
}

}  // namespace
}  // namespace quillon::vault
