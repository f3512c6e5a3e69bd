// Relay sealing: the envelope's bytes, the prologue's order, freshness, the
// replay ring, and the dispatcher's checks in order.
#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "tether/relay/dispatch.h"
#include "tether/relay/envelope.h"

namespace quillon::tether {
namespace {

using noise::Bytes;

noise::KeyPair fresh_pair() {
  auto kp = noise::dh_generate();
  EXPECT_TRUE(kp.ok());
  return *kp;
}

TEST(RelayEnvelope, OpensOnlyVersionOneEnvelopesOfMoreThan24Bytes) {
  MessageId id{};
  id.fill(7);
  Bytes empty = relay_envelope_build(0x0102030405060708ULL, id, "");
  ASSERT_EQ(empty.size(), 25u);
  EXPECT_EQ(empty[1], 0x01);
  EXPECT_EQ(empty[8], 0x08);
  auto opened = relay_envelope_parse(empty);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->text, "");
  EXPECT_EQ(opened->sent_ms, 0x0102030405060708ULL);
  EXPECT_EQ(opened->id, id);

  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes v2 = empty;
  v2[0] = 0x02;
  Bytes bad_utf8 = relay_envelope_build(1, id, "\xC3");
  const Case refused[] = {{"24 bytes", Bytes(empty.begin(), empty.end() - 1)},
                          {"version 2", v2},
                          {"broken UTF-8", bad_utf8}};
  for (const auto& c : refused) EXPECT_FALSE(relay_envelope_parse(c.bytes)) << c.what;
}

TEST(RelayEnvelope, SealedTextOpensOnlyForItsRecipientWithTheSenderFirst) {
  const auto alice = fresh_pair(), bob = fresh_pair(), eve = fresh_pair();
  auto sealed = tether_relay_seal(alice, bob.public_key, "fp-alice", "fp-bob", "héllo", 1234);
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_EQ(sealed->size(), 25u + 6u + 48u);

  auto opened = tether_relay_open_sealed(bob, alice.public_key, "fp-alice", "fp-bob", *sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->text, "héllo");
  EXPECT_EQ(opened->sent_ms, 1234u);

  EXPECT_FALSE(tether_relay_open_sealed(bob, alice.public_key, "fp-bob", "fp-alice", *sealed)) << "ids swapped";
  EXPECT_FALSE(tether_relay_open_sealed(bob, eve.public_key, "fp-alice", "fp-bob", *sealed)) << "other sender key";
  EXPECT_FALSE(tether_relay_open_sealed(eve, alice.public_key, "fp-alice", "fp-bob", *sealed)) << "other recipient";
  Bytes damaged = *sealed;
  damaged.back() ^= 1;
  EXPECT_FALSE(tether_relay_open_sealed(bob, alice.public_key, "fp-alice", "fp-bob", damaged));

  // The longest text fits one Noise message; a sealed message of 65536
  // bytes is not read at all.
  auto longest = tether_relay_seal(alice, bob.public_key, "a", "b", std::string(kRelayTextMax, 'x'), 1);
  ASSERT_TRUE(longest.ok());
  EXPECT_EQ(longest->size(), 65535u);
  EXPECT_TRUE(tether_relay_open_sealed(bob, alice.public_key, "a", "b", *longest));
  Bytes too_long(kSealedLimit, 0);
  EXPECT_FALSE(tether_relay_open_sealed(bob, alice.public_key, "a", "b", too_long));
}

TEST(RelayEnvelope, PrologueBindsBothIdsInOrder) {
  Bytes p = tether_relay_prologue("S", "R");
  const std::string want = std::string("zorva-tether-relay-v1") + '\0' + "S" + '\0' + "R";
  EXPECT_EQ(std::string(p.begin(), p.end()), want);
}

TEST(RelayEnvelope, FreshWithinTenMinutesEitherWay) {
  const uint64_t now = 10'000'000;
  EXPECT_TRUE(relay_fresh(now - 600000, now));
  EXPECT_TRUE(relay_fresh(now + 600000, now));
  EXPECT_FALSE(relay_fresh(now - 600001, now));
  EXPECT_FALSE(relay_fresh(now + 600001, now));
}

TEST(RelaySeenIds, RemembersTheLast256) {
  RelaySeenIds seen;
  auto id_of = [](int n) {
    MessageId id{};
    id[0] = static_cast<uint8_t>(n);
    id[1] = static_cast<uint8_t>(n >> 8);
    return id;
  };
  EXPECT_TRUE(seen.remember(id_of(0)));
  EXPECT_FALSE(seen.remember(id_of(0)));
  for (int i = 1; i <= 255; ++i) EXPECT_TRUE(seen.remember(id_of(i)));
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_FALSE(seen.remember(id_of(0))) << "still among the last 256";
  EXPECT_TRUE(seen.remember(id_of(256)));
  EXPECT_TRUE(seen.remember(id_of(0))) << "pushed out by the 257th";
  seen.clear();
  EXPECT_EQ(seen.size(), 0u);
}

// A dispatcher over a fixture of its own: Alice sends to this device (Bob).
class RelayDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = std::make_shared<SessionKeyPair>();
    keys_->keys = bob_;
    ctx_.available = [this] { return available_; };
    ctx_.paired = [this](std::string_view fp) { return paired_ && fp == "fp-alice"; };
    ctx_.keys = [this] { return SessionKeysPtr(keys_); };
    ctx_.own_id = [] { return std::string("fp-bob"); };
    ctx_.sender_key = [this](std::string_view) { return std::optional<noise::Key>(sender_key_); };
    ctx_.refresh_peers = [this] {
      ++refreshes_;
      if (refreshed_key_) sender_key_ = *refreshed_key_;
    };
    ctx_.now_ms = [this] { return now_; };
    ctx_.seen = &seen_;
    ctx_.deliver = [this](const std::string& from, std::string text) { delivered_.push_back(from + ":" + text); };
  }
  std::string sealed(std::string_view text, uint64_t at, std::string_view from = "fp-alice",
                     std::string_view to = "fp-bob") {
    auto s = tether_relay_seal(alice_, bob_.public_key, from, to, text, at);
    EXPECT_TRUE(s.ok());
    return crypto::base64_encode(*s);
  }

  noise::KeyPair alice_ = fresh_pair(), bob_ = fresh_pair();
  std::shared_ptr<SessionKeyPair> keys_;
  noise::Key sender_key_ = alice_.public_key;
  std::optional<noise::Key> refreshed_key_;
  bool available_ = true, paired_ = true;
  uint64_t now_ = 1'700'000'000'000ULL;
  int refreshes_ = 0;
  RelaySeenIds seen_;
  std::vector<std::string> delivered_;
  RelayDispatchContext ctx_;
};

TEST_F(RelayDispatchTest, DeliversOnceAndDropsEachBadMessageWithoutStopping) {
  const std::string good = sealed("hi", now_);
  EXPECT_EQ(tether_relay_dispatch(ctx_, "fp-alice", good), RelayDispatchOutcome::Delivered);
  EXPECT_EQ(tether_relay_dispatch(ctx_, "fp-alice", good), RelayDispatchOutcome::Replayed);
  EXPECT_EQ(tether_relay_dispatch(ctx_, "fp-alice", sealed("", now_)), RelayDispatchOutcome::Delivered);
  EXPECT_EQ(delivered_, (std::vector<std::string>{"fp-alice:hi", "fp-alice:"}));
  EXPECT_EQ(refreshes_, 0);

  struct Case {
    const char* what;
    std::string from, ct;
    RelayDispatchOutcome want;
  };
  const Case cases[] = {
      {"unpaired sender", "fp-mallory", good, RelayDispatchOutcome::Unpaired},
      {"not base64", "fp-alice", "not base64!", RelayDispatchOutcome::Undecodable},
      {"padding missing", "fp-alice", good.substr(0, good.size() - 1), RelayDispatchOutcome::Undecodable},
      {"ids swapped", "fp-alice", sealed("x", now_, "fp-bob", "fp-alice"), RelayDispatchOutcome::NotOpened},
      {"65536 bytes", "fp-alice", crypto::base64_encode(Bytes(kSealedLimit, 1)), RelayDispatchOutcome::NotOpened},
      {"stale", "fp-alice", sealed("x", now_ - 600001), RelayDispatchOutcome::Stale},
      {"from the future", "fp-alice", sealed("x", now_ + 600001), RelayDispatchOutcome::Stale},
  };
  for (const auto& c : cases) EXPECT_EQ(tether_relay_dispatch(ctx_, c.from, c.ct), c.want) << c.what;
  EXPECT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(refreshes_, 2) << "one refresh for each message that did not open";
  EXPECT_EQ(tether_relay_dispatch(ctx_, "fp-alice", sealed("edge", now_ - 600000)), RelayDispatchOutcome::Delivered);

  available_ = false;
  EXPECT_EQ(tether_relay_dispatch(ctx_, "fp-alice", sealed("x", now_)), RelayDispatchOutcome::Unavailable);
}

TEST_F(RelayDispatchTest, ARefreshedPhoneBookKeyOpensOnTheSecondTry) {
  const std::string good = sealed("hi", now_);
  sender_key_ = fresh_pair().public_key;  // the phone book still lists an old key
  refreshed_key_ = alice_.public_key;
  EXPECT_EQ(tether_relay_dispatch(ctx_, "fp-alice", good), RelayDispatchOutcome::Delivered);
  EXPECT_EQ(refreshes_, 1);
}

}  // namespace
}  // namespace quillon::tether
