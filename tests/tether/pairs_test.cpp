// The pairing answers: pairs.zc's read rules, the pair check code and the
// pairing state of a peer from the registry and its certificate, the pin
// pass, recording answers, and an unreadable pairs.zc being set aside.
#include <filesystem>

#include "core/env.h"
#include "fixture.h"
#include "tether/identity/certificate.h"
#include "tether/pairs/registry.h"
#include "tether/state_files.h"
#include "zcrypt/container/container.h"

namespace quillon::tether {
namespace {

namespace fs = std::filesystem;

Key32 filled(uint8_t b) {
  Key32 k;
  k.fill(b);
  return k;
}

DeviceIdentity identity_of(uint8_t b) {
  DeviceIdentity id;
  id.seed = filled(b);
  id.public_key = *tether_device_public_key(id.seed);
  return id;
}

// A phone-book peer certified by device key `b` now (or `at`).
Peer peer(const std::string& fp, std::optional<uint8_t> b, std::optional<uint64_t> at = std::nullopt) {
  Peer p;
  p.device_fingerprint = fp;
  p.label = "Mac " + fp;
  p.os = "macos";
  p.pubkey = tether_key_text(filled(9));
  if (b) {
    auto cert = *tether_cert_make(identity_of(*b), fp, filled(9), at.value_or(tether_now_ms()));
    p.device_key = cert.device_key;
    p.key_cert = cert.key_cert;
    p.cert_at = cert.cert_at;
  }
  return p;
}

TEST(PairsFile, ReadRulesAndRoundTrip) {
  PairEntries entries;
  entries["fp-a"] = {"A", "macos", "2026-01-01T00:00:00+00:00", "KEY", "2026-01-01T00:00:00+00:00", PairDecision::Yes};
  entries["fp-b"] = {"B", "", "2026-01-02T00:00:00+00:00", std::nullopt, std::nullopt, PairDecision::Never};
  const std::string text = pairs_file_text(entries);
  EXPECT_EQ(text,
            R"({"version":1,"pairs":{"fp-a":{"decision":"yes","label":"A","os":"macos","decidedAt":"2026-01-01T00:00:00+00:00",)"
            R"("deviceKey":"KEY","pinnedAt":"2026-01-01T00:00:00+00:00"},"fp-b":{"decision":"never","label":"B","os":"",)"
            R"("decidedAt":"2026-01-02T00:00:00+00:00"}}})");
  EXPECT_EQ(*pairs_file_parse(text), entries);

  const std::pair<std::string, size_t> cases[] = {
      // One entry with an unknown decision, one valid: the valid one stays.
      {R"({"pairs":{"x":{"decision":"maybe","label":"X","decidedAt":"t"},"y":{"decision":"yes","label":"Y","decidedAt":"t"}}})", 1},
      // A missing required key drops only that entry; unknown keys are skipped.
      {R"({"version":9,"more":1,"pairs":{"x":{"label":"X","decidedAt":"t"},"y":{"decision":"never","label":"Y","decidedAt":"t","z":0}}})", 1},
      {R"({"version":1})", 0},
      {R"([{"y":{"decision":"yes","label":"Y","decidedAt":"t"}}])", 1},
  };
  for (const auto& [t, n] : cases) {
    auto r = pairs_file_parse(t);
    ASSERT_TRUE(r.ok()) << t;
    EXPECT_EQ(r->size(), n) << t;
  }
  auto no_os = pairs_file_parse(R"({"pairs":{"y":{"decision":"yes","label":"Y","decidedAt":"t"}}})");
  EXPECT_EQ(no_os->at("y").os, "");
  EXPECT_FALSE(pairs_file_parse("{not json").ok());
  EXPECT_FALSE(pairs_file_parse(R"({"pairs":[]})").ok());
  EXPECT_EQ(text_first_chars(std::string(70, 'a'), 64).size(), 64u);
  EXPECT_EQ(text_first_chars("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9") << "characters, not bytes";
}

class Pairs : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    tether_state_files_reset_for_testing();
    tether_registry_clear();
    sign_in("u1");
  }
  void TearDown() override {
    tether_registry_clear();
    TetherFiles::TearDown();
  }
  fs::path file() const { return data() / "tether" / "u1" / "pairs.zc"; }
  PairEntries on_disk() const {
    auto bytes = core::env().read_file(file());
    if (!bytes) return {};
    auto plain = zcrypt::zcrypt_open_container(crypto::as_bytes(*bytes), zcrypt::ContainerPayloadType::TetherPairs);
    return plain ? *pairs_file_parse(crypto::as_text(*plain)) : PairEntries{};
  }
  void load() {
    hold_key();
    ASSERT_TRUE(tether_pairs_load());
  }
};

TEST_F(Pairs, WithoutTheKeyEveryPeerIsUnknownAndAnswersAreRefused) {
  EXPECT_FALSE(tether_pairs_load());
  EXPECT_EQ(tether_pair_state(peer("fp-a", 1)), PairingState::Unknown);
  auto st = tether_pair_record_answer("fp-a", PairAnswer::Yes, {});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "pairing answers not loaded yet (Z-Crypt key missing)");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Pairs, CodesAndStatesOfAPeer) {
  load();
  const std::string pinned_1 = tether_key_text(identity_of(1).public_key);
  const uint64_t now = tether_now_ms();
  PairEntries e;
  auto yes = [](std::optional<std::string> key) {
    return PairEntry{"L", "", "t", key, key ? std::optional<std::string>("t") : std::nullopt, PairDecision::Yes};
  };
  e["unpinned"] = yes(std::nullopt);
  e["pinned"] = yes(pinned_1);
  e["bad-pin"] = yes("not a key");
  e["never"] = PairEntry{"L", "", "t", std::nullopt, std::nullopt, PairDecision::Never};
  ASSERT_TRUE(tether_pairs_save(e));
  tether_registry_clear();
  load();
  (void)tether_pair_record_answer("declined", PairAnswer::No, {});

  Peer no_time = peer("pinned", 1);
  no_time.cert_at.reset();
  struct Case {
    Peer p;
    PairTrust code;
    PairingState state;
  };
  const Case cases[] = {
      {peer("unpinned", std::nullopt), PairTrust::Unpinned, PairingState::Paired},
      {peer("pinned", 1), PairTrust::Pinned, PairingState::Paired},
      {peer("pinned", 2), PairTrust::Changed, PairingState::Changed},
      {peer("pinned", 1, now - 86'400'001), PairTrust::Changed, PairingState::Changed},
      {no_time, PairTrust::Unproven, PairingState::Unproven},
      {peer("pinned", std::nullopt), PairTrust::Unproven, PairingState::Unproven},
      {peer("bad-pin", 1), PairTrust::Changed, PairingState::Changed},
      {peer("never", 1), PairTrust::NotPaired, PairingState::Never},
      {peer("declined", 1), PairTrust::NotPaired, PairingState::Declined},
      {peer("stranger", 1), PairTrust::NotPaired, PairingState::Pending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p.device_fingerprint);
    EXPECT_EQ(tether_pair_state_compute(c.p), c.code);
    EXPECT_EQ(tether_pair_state(c.p), c.state);
  }
}

TEST_F(Pairs, AnswersAreSavedBeforeTheyCountAndEqualOnesWriteNothing) {
  load();
  const std::vector<Peer> book = {peer("fp-a", 1), peer("fp-b", std::nullopt)};
  // "yes" with a valid certificate pins the key at once; "never" pins nothing.
  ASSERT_TRUE(tether_pair_record_answer("fp-a", PairAnswer::Yes, book));
  ASSERT_TRUE(tether_pair_record_answer("fp-b", PairAnswer::Never, {peer("fp-b", 2)}));
  auto saved = on_disk();
  EXPECT_EQ(saved.at("fp-a").deviceKey, book[0].device_key);
  EXPECT_EQ(saved.at("fp-a").label, "Mac fp-a");
  EXPECT_FALSE(saved.at("fp-b").deviceKey.has_value());
  EXPECT_EQ(tether_pair_state(book[0]), PairingState::Paired);

  // "no" twice writes nothing and declines; "forget" makes the peer pending.
  Peer c = peer("fp-c", 1);
  ASSERT_TRUE(tether_pair_record_answer("fp-c", PairAnswer::No, {c}));
  fs::remove(file());
  ASSERT_TRUE(tether_pair_record_answer("fp-c", PairAnswer::No, {c}));
  EXPECT_FALSE(fs::exists(file())) << "an unchanged registry is not saved";
  EXPECT_EQ(tether_pair_state(c), PairingState::Declined);
  ASSERT_TRUE(tether_pair_record_answer("fp-c", PairAnswer::Forget, {c}));
  EXPECT_EQ(tether_pair_state(c), PairingState::Pending);

  // A peer no one knows: an entry with empty texts; a label cut to 64 characters.
  ASSERT_TRUE(tether_pair_record_answer("fp-x", PairAnswer::Yes, {}));
  EXPECT_EQ(tether_pairs_snapshot().at("fp-x").label, "");
  Peer long_label = peer("fp-l", std::nullopt);
  long_label.label = std::string(70, 'z');
  ASSERT_TRUE(tether_pair_record_answer("fp-l", PairAnswer::Yes, {long_label}));
  EXPECT_EQ(tether_pairs_snapshot().at("fp-l").label, std::string(64, 'z'));
  EXPECT_NE(log().find("pairing fp-l -> Yes"), std::string::npos);

  // A save that fails changes nothing in memory.
  fs::remove_all(data() / "tether" / "u1");
  ASSERT_TRUE(core::env().write_file_atomic(data() / "tether" / "u1", "a file where the folder was"));
  tether_state_files_reset_for_testing();
  auto failed = tether_pair_record_answer("fp-z", PairAnswer::Yes, {});
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(tether_pairs_snapshot().contains("fp-z"));
}

TEST_F(Pairs, PinPassPinsOnceAndWarnsOnceAboutAChangedKey) {
  load();
  ASSERT_TRUE(tether_pair_record_answer("fp-a", PairAnswer::Yes, {peer("fp-a", std::nullopt)}));
  EXPECT_FALSE(tether_pairs_snapshot().at("fp-a").deviceKey.has_value()) << "trusted unpinned until a certificate";
  // An expired certificate pins nothing.
  EXPECT_FALSE(tether_pair_check({peer("fp-a", 1, tether_now_ms() - 90'000'000)}));
  EXPECT_TRUE(tether_pair_check({peer("fp-a", 1)}));
  EXPECT_EQ(on_disk().at("fp-a").deviceKey, tether_key_text(identity_of(1).public_key));
  EXPECT_NE(log().find("pinned device key for fp-a"), std::string::npos);
  EXPECT_FALSE(tether_pair_check({peer("fp-a", 1)}));
  // Another device key: one warning, then silence until the user answers.
  EXPECT_TRUE(tether_pair_check({peer("fp-a", 2)}));
  EXPECT_FALSE(tether_pair_check({peer("fp-a", 2)}));
  EXPECT_NE(log().find("fp-a changed (device key differs or certificate invalid) \u2014 links blocked until re-paired"),
            std::string::npos);
  // Answering "yes" again re-pins the key the peer now certifies.
  ASSERT_TRUE(tether_pair_record_answer("fp-a", PairAnswer::Yes, {peer("fp-a", 2)}));
  EXPECT_EQ(tether_pair_state_compute(peer("fp-a", 2)), PairTrust::Pinned);
}

TEST_F(Pairs, AnUnreadableFileIsSetAsideAndTheRegistryStartsEmpty) {
  hold_key();
  fs::create_directories(file().parent_path());
  ASSERT_TRUE(core::env().write_file_atomic(file(), "not a container"));
  ASSERT_TRUE(tether_pairs_load());
  EXPECT_TRUE(tether_pairs_snapshot().empty());
  EXPECT_FALSE(fs::exists(file()));
  bool aside = false;
  for (const auto& e : fs::directory_iterator(file().parent_path()))
    aside = aside || e.path().filename().string().starts_with("pairs.zc.invalid-");
  EXPECT_TRUE(aside);
  EXPECT_NE(log().find("pairs file unreadable, starting empty (will re-ask): "), std::string::npos);
}

TEST_F(Pairs, SavedListSortsByLabelIgnoringCase) {
  load();
  ASSERT_TRUE(tether_pair_record_answer("1", PairAnswer::Yes, {peer("1", std::nullopt)}));
  Peer b = peer("2", std::nullopt), a = peer("3", std::nullopt);
  b.label = "beta";
  a.label = "Alpha";
  ASSERT_TRUE(tether_pair_record_answer("2", PairAnswer::Yes, {b}));
  ASSERT_TRUE(tether_pair_record_answer("3", PairAnswer::Never, {a}));
  std::vector<std::string> labels;
  for (const auto& [fp, e] : tether_peer_list()) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Alpha", "beta", "Mac 1"}));
}

}  // namespace
}  // namespace quillon::tether
