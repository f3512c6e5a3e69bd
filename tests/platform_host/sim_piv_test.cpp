// The simulated PIV cards as a smart-card client sees them: readers per key,
// sharing violations, pulled-out cards, 61xx chaining and a key agreement
// that waits for the key's touch (on the manual clock).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/clock.h"
#include "platform/host/sim_piv.h"
#include "platform/host/sim_yubikey.h"

namespace quillon::platform::host {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

class SimPiv : public ::testing::Test {
 protected:
  void SetUp() override { sim_yubikeys_reset(); }
  void TearDown() override {
    core::set_clock(nullptr);
    sim_yubikeys_reset();
  }
  PcscApi& pcsc = sim_pcsc_bus();
  std::vector<std::string> readers() {
    uint32_t len = 0;
    if (pcsc.list_readers(1, nullptr, len) != kScardSuccess) return {};
    std::string buf(len, '\0');
    EXPECT_EQ(pcsc.list_readers(1, buf.data(), len), kScardSuccess);
    std::vector<std::string> out;
    for (size_t at = 0; at < buf.size() && buf[at]; at += out.back().size() + 1) out.emplace_back(buf.c_str() + at);
    return out;
  }
  PcscHandle connect(size_t reader) {
    PcscHandle h = 0;
    uint32_t protocol = 0;
    EXPECT_EQ(pcsc.connect(1, readers().at(reader), kScardShareShared, 3, h, protocol), kScardSuccess);
    return h;
  }
  Bytes send(PcscHandle h, Bytes apdu) {
    Bytes out;
    EXPECT_EQ(pcsc.transmit(h, kScardProtocolT1, apdu, out), kScardSuccess);
    return out;
  }
  static uint16_t status(const Bytes& r) { return static_cast<uint16_t>(r[r.size() - 2] << 8 | r.back()); }
  // SELECT of the PIV application.
  void select(PcscHandle h) { ASSERT_EQ(status(send(h, {0x00, 0xA4, 0x04, 0x00, 0x05, 0xA0, 0x00, 0x00, 0x03, 0x08, 0x00})), 0x9000); }
  static Bytes agreement(uint8_t slot, const Bytes& point) {
    const uint8_t head[] = {0x00, 0x87, 0x11, slot, 0x47, 0x7C, 0x45, 0x82, 0x00, 0x85, 0x41};
    Bytes apdu(std::size(head) + point.size() + 1, 0x00);  // ends with Le 0x00
    std::copy(std::begin(head), std::end(head), apdu.begin());
    std::copy(point.begin(), point.end(), apdu.begin() + static_cast<std::ptrdiff_t>(std::size(head)));
    return apdu;
  }
};

TEST_F(SimPiv, ReadersBusyCardsAndPulledOutCards) {
  EXPECT_TRUE(readers().empty());
  sim_yubikey_plug({11, {"otp", "ccid"}, {}});
  sim_yubikey_plug({12, {"otp"}, {}});
  sim_yubikey_plug({13, {"ccid"}, {}});
  ASSERT_EQ(readers().size(), 2u) << "a key without the smart-card interface has no reader";

  PcscHandle h = connect(1);
  select(h);
  Bytes serial = send(h, {0x00, 0xF8, 0x00, 0x00, 0x00});
  EXPECT_EQ(serial, (Bytes{0, 0, 0, 13, 0x90, 0x00}));

  SimPivSpec busy;
  busy.busy = true;
  sim_piv_configure(11, busy);
  PcscHandle other = 0;
  uint32_t protocol = 0;
  EXPECT_EQ(pcsc.connect(1, readers()[0], kScardShareShared, 3, other, protocol), kScardSharingViolation);

  sim_yubikey_unplug(13);
  Bytes out;
  EXPECT_EQ(pcsc.transmit(h, kScardProtocolT1, Bytes{0x00, 0xF8, 0x00, 0x00, 0x00}, out), kScardRemovedCard);
  EXPECT_EQ(pcsc.disconnect(h, kScardResetCard), kScardSuccess);
}

TEST_F(SimPiv, LongRepliesComeInChunks) {
  sim_yubikey_plug({21, {"ccid"}, {}});
  Bytes point = sim_piv_fill_slot(21, 0x95);
  PcscHandle h = connect(0);
  select(h);
  Bytes first = send(h, {0x00, 0xF7, 0x00, 0x95, 0x00});
  ASSERT_EQ(first[first.size() - 2], 0x61);
  const uint8_t rest = first.back();
  Bytes second = send(h, {0x00, 0xC0, 0x00, 0x00, rest});
  EXPECT_EQ(status(second), 0x9000);
  EXPECT_EQ(second.size() - 2, rest);
  Bytes all(first.begin(), first.end() - 2);
  all.insert(all.end(), second.begin(), second.end() - 2);
  // ... 04 43 86 41 <point>: the public key closes the metadata.
  EXPECT_TRUE(std::equal(point.begin(), point.end(), all.end() - 65));
  EXPECT_EQ(status(send(h, {0x00, 0xF7, 0x00, 0x94, 0x00})), 0x6A82) << "an empty slot";
}

TEST_F(SimPiv, KeyAgreementWaitsForTheTouch) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  sim_yubikey_plug({31, {"ccid"}, {SimTouch::Mode::Withheld}});
  sim_piv_fill_slot(31, 0x95);
  Bytes peer = sim_piv_fill_slot(31, 0x94);  // any valid point will do
  PcscHandle h = connect(0);
  select(h);

  auto run = [&](auto&& act) {
    Bytes reply;
    std::atomic<bool> done{false};
    std::thread t([&] {
      reply = send(h, agreement(0x95, peer));
      done = true;
    });
    EXPECT_TRUE(clock->await_thread_waiting(t.get_id(), 5000ms));
    act();
    t.join();
    return reply;
  };
  Bytes touched = run([] { sim_yubikey_touch(31); });
  EXPECT_EQ(status(touched), 0x9000);
  EXPECT_EQ(touched.size(), 2u + 2 + 2 + 32) << "7C 22 82 20 <secret>";

  Bytes untouched = run([&] { clock->advance(15s); });
  EXPECT_EQ(status(untouched), 0x6982);
}

}  // namespace
}  // namespace quillon::platform::host
