// The PIV card layer against scripted cards behind the PC/SC seam: the reader
// search, APDU framing and chaining, BER-TLV, GET METADATA and the PC/SC
// error texts.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>

#include "platform/macos/pcsc/pcsc_bus.h"
#include "vault/piv/piv_card.h"
#include "fake_pcsc.h"

namespace quillon::vault::piv {
namespace {

using namespace platform::host;
using testing::Bytes;
using testing::card_with;
using testing::FakeCard;
using testing::FakePcsc;

TEST(PivCard, SessionOpensTheReaderWithTheSerialAndClosesTheOthers) {
  FakePcsc pcsc;
  pcsc.readers = {{"Reader A", card_with(11)}, {"Reader B", card_with(12345678)}, {"Reader C", card_with(13)}};
  {
    auto s = piv_card_session(pcsc, 12345678);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s.value().serial, 12345678u);
    EXPECT_EQ(s.value().card.handle(), 2u);
    EXPECT_EQ(pcsc.dropped, (std::map<PcscHandle, uint32_t>{{1, kScardResetCard}}));
    EXPECT_EQ(pcsc.live_contexts, 1) << "the open card keeps the context";
  }
  EXPECT_EQ(pcsc.dropped[2], kScardResetCard);
  EXPECT_EQ(pcsc.live_contexts, 0);
  // The serial bytes 00 BC 61 4E are 12345678.
  EXPECT_EQ(pcsc.sent[3], (Bytes{0x00, 0xF8, 0x00, 0x00, 0x00}));
}

TEST(PivCard, ReadersThatDoNotAnswerAreSkipped) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, FakeCard>> readers;
    std::string error;
  } cases[] = {
      {"no readers", {}, "YubiKey 5 is not plugged in (or its PIV interface is disabled)"},
      {"select refused, short and long serials",
       {{"A", card_with(5, false)}, {"B", card_with(5, true, 3)}, {"C", card_with(5, true, 5)}},
       "YubiKey 5 is not plugged in (or its PIV interface is disabled)"},
      {"another application holds it", {{"A", card_with(5, true, 4, true)}}, std::string(kSharingViolationText)},
  };
  for (auto& c : cases) {
    FakePcsc pcsc;
    pcsc.readers = c.readers;
    auto s = piv_card_session(pcsc, 5);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name;
    EXPECT_EQ(pcsc.live_contexts, 0) << c.name;
  }
}

class OpenCard : public ::testing::Test {
 protected:
  void SetUp() override {
    pcsc.readers = {{"R", card_with(7)}};
    auto s = piv_card_session(pcsc, 7);
    ASSERT_TRUE(s) << s.error();
    card.emplace(std::move(s.value().card));
    pcsc.sent.clear();
  }
  void reply(std::initializer_list<Bytes> replies) { pcsc.readers[0].second.replies.assign(replies); }
  FakePcsc pcsc;
  std::optional<PivCard> card;
};

TEST_F(OpenCard, ApduFraming) {
  static constexpr uint8_t kHeader[4] = {0x00, 0x87, 0x11, 0x95};
  Bytes max(255, 0xAB);
  reply({{0x90, 0x00}, {0x90, 0x00}});
  auto full = apdu_transmit(*card, kHeader, max);
  ASSERT_TRUE(full);
  EXPECT_EQ(full.value().status, 0x9000);
  EXPECT_TRUE(full.value().data.empty());
  ASSERT_EQ(pcsc.sent[0].size(), 4u + 1 + 255 + 1);
  EXPECT_EQ(pcsc.sent[0][4], 0xFF);
  EXPECT_EQ(pcsc.sent[0].back(), 0x00);

  Bytes over(256, 0xAB);
  EXPECT_EQ(apdu_transmit(*card, kHeader, over).error(), "APDU data too long");
  EXPECT_EQ(pcsc.sent.size(), 1u) << "nothing sent";

  EXPECT_TRUE(apdu_transmit(*card, kHeader));
  EXPECT_EQ(pcsc.sent[1], (Bytes{0x00, 0x87, 0x11, 0x95, 0x00}));
}

TEST_F(OpenCard, ChainedRepliesAreJoined) {
  static constexpr uint8_t kHeader[4] = {0x00, 0x47, 0x00, 0x95};
  reply({{0x01, 0x02, 0x61, 0x10}, {0x03, 0x61, 0x00}, {0x04, 0x6C, 0x05}});
  auto r = apdu_transmit(*card, kHeader);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(r.value().status, 0x6C05) << "6Cxx goes back unchanged";
  EXPECT_EQ(pcsc.sent[1], (Bytes{0x00, 0xC0, 0x00, 0x00, 0x10}));
  EXPECT_EQ(pcsc.sent[2], (Bytes{0x00, 0xC0, 0x00, 0x00, 0x00}));

  reply({{0x90}});
  EXPECT_EQ(apdu_transmit(*card, kHeader).error(), "Malformed smart card response");
  EXPECT_EQ(apdu_status_check(0x6982, "PIV key generation").error(), "PIV key generation failed (status 6982)");
}

TEST_F(OpenCard, SlotMetadata) {
  reply({{0x6A, 0x82}, {0x6A, 0x88}, {0x6D, 0x00}, {0x69, 0x82}});
  EXPECT_TRUE(std::holds_alternative<EmptySlot>(piv_slot_metadata(*card, 0x95).value()));
  EXPECT_TRUE(std::holds_alternative<EmptySlot>(piv_slot_metadata(*card, 0x95).value()));
  EXPECT_EQ(piv_slot_metadata(*card, 0x95).error(),
            "This YubiKey's firmware is too old for PIV slot metadata (needs 5.2.3+)");
  EXPECT_EQ(piv_slot_metadata(*card, 0x95).error(), "PIV metadata read failed (status 6982)");
  EXPECT_EQ(pcsc.sent[0], (Bytes{0x00, 0xF7, 0x00, 0x95, 0x00}));

  // The last object of a tag counts; a public key without 86 is left out.
  reply({{0x01, 0x01, 0x03, 0x01, 0x01, 0x11, 0x02, 0x02, 0x01, 0x02, 0x03, 0x01, 0x01, 0x04, 0x05, 0x86, 0x03, 0x04,
          0x0A, 0x0B, 0x05, 0x00, 0x90, 0x00},
         {0x02, 0x01, 0x01, 0x04, 0x02, 0x85, 0x00, 0x90, 0x00}});
  auto m = std::get<PivSlotMetadata>(piv_slot_metadata(*card, 0x95).value());
  EXPECT_EQ(m.algorithm, kAlgoEccP256);
  EXPECT_EQ(m.pin_policy, kPinPolicyNever);
  EXPECT_EQ(m.touch_policy, kTouchPolicyAlways);
  EXPECT_EQ(m.generated, true);
  EXPECT_EQ(m.public_key, (Bytes{0x04, 0x0A, 0x0B}));
  EXPECT_FALSE(m.default_value);
  auto partial = std::get<PivSlotMetadata>(piv_slot_metadata(*card, 0x9B).value());
  EXPECT_EQ(partial.algorithm, 0);
  EXPECT_EQ(partial.pin_policy, 1);
  EXPECT_FALSE(partial.touch_policy);
  EXPECT_FALSE(partial.public_key);
}

TEST(Tlv, Parsing) {
  struct Case {
    Bytes bytes;
    std::vector<std::pair<uint16_t, size_t>> items;  // tag, value length; empty: malformed
  } cases[] = {
      {{0x7F, 0x49, 0x03, 0x86, 0x01, 0x04}, {{0x7F49, 3}}},
      {[] {
         Bytes b{0x82, 0x81, 0x20};
         b.resize(3 + 32, 0x11);
         return b;
       }(),
       {{0x82, 32}}},
      {[] {
         Bytes b{0x53, 0x82, 0x01, 0x00};
         b.resize(4 + 256, 0x22);
         b.insert(b.end(), {0x80, 0x00});
         return b;
       }(),
       {{0x53, 256}, {0x80, 0}}},
      {{0x82, 0x83, 0x00, 0x00, 0x01}, {}},
      {{0x7F}, {}},
      {{0x80}, {}},
      {{0x80, 0x03, 0x01}, {}},
  };
  for (const auto& c : cases) {
    auto r = tlv_parse(c.bytes);
    if (c.items.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Malformed TLV in smart card response");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r.value().size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(r.value()[i].tag, c.items[i].first);
      EXPECT_EQ(r.value()[i].value.size(), c.items[i].second);
    }
  }
  EXPECT_EQ(tlv_build(0x80, Bytes{1, 2}), (Bytes{0x80, 0x02, 1, 2}));
  EXPECT_EQ(piv_ec_point_from_response(Bytes{0x80, 0x00}).error(), "Smart card response carries no EC point");
}

TEST(PcscErrors, PublishedDescriptions) {
  EXPECT_EQ(pcsc_error_text(0x8010000B),
            "Smart card error: The smart card cannot be accessed because of other connections outstanding");
  EXPECT_EQ(pcsc_error_text(0x8010002E), "Smart card error: Cannot find a smart card reader");
  EXPECT_EQ(pcsc_error_text(0x80100069),
            "Smart card error: The smart card has been removed, so further communication is not possible");
  EXPECT_EQ(pcsc_error_text(0x80100072),
            "Smart card error: The new cache item exceeds the maximum per-item size defined for the cache");
  for (uint32_t odd : {0x80100032u, 0x80100064u, 0x12345u})
    EXPECT_EQ(pcsc_error_text(odd), "Smart card error: An internal error has been detected, but the source is unknown");
}

}  // namespace
}  // namespace quillon::vault::piv

namespace quillon::vault::piv {
namespace {

TEST(PcscLite, WithoutTheServiceTheSearchSaysSo) {
  if (std::filesystem::exists("/run/pcscd/pcscd.comm")) GTEST_SKIP() << "a smart-card service runs here";
  auto s = piv_card_session(platform::macos::pcsc_lite(), 1);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Smart card error: The Smart card resource manager is not running");
}

}  // namespace
}  // namespace quillon::vault::piv
