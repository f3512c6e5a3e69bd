// The YubiKey USB protocol: its byte layouts, and every operation against the
// host's simulated keys.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/sim_yubikey.h"
#include "vault/yubikey/usb_key.h"

namespace quillon::vault::yubikey {
namespace {

using namespace platform::host;

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> hmac_sha1(const std::vector<uint8_t>& key, const std::vector<uint8_t>& msg) {
  std::vector<uint8_t> out(20);
  unsigned len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), out.data(), &len);
  return out;
}

TEST(UsbKeyBytes, Crc16KnownValueResidueAndFlippedBit) {
  EXPECT_EQ(crc16(bytes("123456789")), 0x6F91);
  std::vector<uint8_t> block = {0x00, 0xBC, 0x61, 0x4E};
  uint16_t c = static_cast<uint16_t>(~crc16(block));
  block.push_back(c & 0xFF);
  block.push_back(c >> 8);
  EXPECT_EQ(crc16(block), kCrcResidueOk);
  block[1] ^= 0x01;
  EXPECT_NE(crc16(block), kCrcResidueOk);
}

TEST(UsbKeyBytes, ChallengePaddingDiffersFromLastByte) {
  struct Case {
    std::vector<uint8_t> challenge;
    uint8_t pad;
  };
  for (const Case& c : {Case{{1, 2, 3}, 0x00}, Case{{1, 2, 0}, 0xFF}, Case{{}, 0x00}}) {
    auto p = challenge_payload(c.challenge);
    EXPECT_TRUE(std::equal(c.challenge.begin(), c.challenge.end(), p.begin()));
    for (size_t i = c.challenge.size(); i < 64; ++i) ASSERT_EQ(p[i], c.pad) << i;
  }
  std::vector<uint8_t> full(64, 0x00);
  auto p = challenge_payload(full);
  EXPECT_TRUE(std::equal(full.begin(), full.end(), p.begin()));
}

TEST(UsbKeyBytes, Slot2BlockLayout) {
  std::array<uint8_t, 20> secret;
  for (size_t i = 0; i < 20; ++i) secret[i] = static_cast<uint8_t>(0xA0 + i);
  auto p = slot2_config_payload(secret);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << "fixed data " << i;
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p[16 + i], secret[16 + i]);
  EXPECT_EQ(p[20], 0);
  EXPECT_EQ(p[21], 0);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(p[22 + i], secret[i]);
  for (size_t i = 38; i < 46; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(p[46], 0x40);
  EXPECT_EQ(p[47], 0x2E);
  uint16_t c = static_cast<uint16_t>(~crc16(std::span(p.data(), 50)));
  EXPECT_EQ(p[50], c & 0xFF);
  EXPECT_EQ(p[51], c >> 8);
  for (size_t i = 52; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
  auto frame = make_frame(p, kCmdSlot2Write);
  EXPECT_EQ(frame[64], 0x03);
  uint16_t fc = crc16(std::span(p.data(), 64));
  EXPECT_EQ(frame[65], fc & 0xFF);
  EXPECT_EQ(frame[66], fc >> 8);
}

TEST(UsbKeyBytes, ErrorTexts) {
  EXPECT_EQ(usb_error_text(-1), "UsbError(Io)");
  EXPECT_EQ(usb_error_text(-6), "UsbError(Busy)");
  EXPECT_EQ(usb_error_text(-12), "UsbError(NotSupported)");
  EXPECT_EQ(usb_error_text(-99), "UsbError(Other)");
  EXPECT_TRUE(usb_key_matches(0x1D50, 0x0010));
  EXPECT_FALSE(usb_key_matches(0x1050, 0x0120));
}

// Records the part numbers of the reports written, passing everything on.
class RecordingBus final : public UsbApi {
 public:
  std::vector<int> parts;
  UsbApi& inner = sim_usb_bus();
  int init() override { return inner.init(); }
  void exit() override { inner.exit(); }
  int device_list(std::vector<UsbDevice>& out) override { return inner.device_list(out); }
  int device_descriptor(UsbDevice d, UsbDeviceDescriptor& o) override { return inner.device_descriptor(d, o); }
  uint8_t bus_number(UsbDevice d) override { return inner.bus_number(d); }
  uint8_t device_address(UsbDevice d) override { return inner.device_address(d); }
  int open(UsbDevice d, UsbHandle& o) override { return inner.open(d, o); }
  void close(UsbHandle h) override { inner.close(h); }
  int config_descriptor(UsbDevice d, uint8_t i, UsbConfigDescriptor& o) override {
    return inner.config_descriptor(d, i, o);
  }
  int kernel_driver_active(UsbHandle h, int i) override { return inner.kernel_driver_active(h, i); }
  int get_configuration(UsbHandle h, int& o) override { return inner.get_configuration(h, o); }
  int set_configuration(UsbHandle h, int c) override { return inner.set_configuration(h, c); }
  int release_interface(UsbHandle h, int i) override { return inner.release_interface(h, i); }
  int string_descriptor_ascii(UsbHandle h, uint8_t i, std::string& o) override {
    return inner.string_descriptor_ascii(h, i, o);
  }
  int control_transfer(UsbHandle h, uint8_t rt, uint8_t rq, uint16_t v, uint16_t i, uint8_t* d, uint16_t l,
                       unsigned t) override {
    if (rt == 0x21 && d[7] != 0x8F) parts.push_back(d[7] & 0x1F);
    return inner.control_transfer(h, rt, rq, v, i, d, l, t);
  }
};

class UsbKeySim : public ::testing::Test {
 protected:
  void SetUp() override { sim_yubikeys_reset(); }
  void TearDown() override { sim_yubikeys_reset(); }
};

TEST_F(UsbKeySim, SerialCommandWritesOnlyFirstAndLastPart) {
  sim_yubikey_plug({12345678, {"otp", "ccid"}, {}});
  RecordingBus rec;
  auto ctx = usb_key_init(rec);
  ASSERT_TRUE(ctx.ok());
  auto key = usb_key_find(*ctx.value, std::nullopt);
  ASSERT_TRUE(key.ok()) << key.error.text;
  EXPECT_EQ(key.value->serial, 12345678u);
  EXPECT_EQ(rec.parts, (std::vector<int>{0, 9}));
}

TEST_F(UsbKeySim, ListFindAndMissingKeys) {
  auto ctx = usb_key_init(sim_usb_bus());
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ(usb_key_list(*ctx.value).error.text, "DeviceNotFound");
  EXPECT_EQ(usb_key_find(*ctx.value, std::nullopt).error.text, "DeviceNotFound");

  sim_yubikey_plug({111, {"otp", "ccid"}, {}});
  sim_yubikey_plug({222, {"otp", "ccid"}, {}});
  sim_yubikey_plug({333, {"ccid"}, {}});  // no OTP interface: not on the HID side
  auto list = usb_key_list(*ctx.value);
  ASSERT_TRUE(list.ok()) << list.error.text;
  ASSERT_EQ(list.value->size(), 2u);
  EXPECT_EQ((*list.value)[0].serial, 111u);
  EXPECT_EQ((*list.value)[1].serial, 222u);
  EXPECT_EQ((*list.value)[0].name, "YubiKey OTP+FIDO+CCID");

  auto second = usb_key_find(*ctx.value, 222u);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value->address, (*list.value)[1].address);
  EXPECT_EQ(usb_key_find(*ctx.value, 999u).error.text, "DeviceNotFound");

  // A candidate that cannot be opened ends the walk, though another would do.
  sim_yubikey_refuse_open(111, true);
  EXPECT_EQ(usb_key_find(*ctx.value, 222u).error.text, "UsbError(Access)");
}

TEST_F(UsbKeySim, ProgrammedSlotAnswersHmacOfTheChallenge) {
  sim_yubikey_plug({4242, {"otp", "ccid"}, {}});
  auto ctx = usb_key_init(sim_usb_bus());
  auto key = usb_key_find(*ctx.value, 4242u);
  ASSERT_TRUE(key.ok());
  std::array<uint8_t, 20> secret;
  for (size_t i = 0; i < 20; ++i) secret[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(usb_key_write_slot2(*ctx.value, *key.value, secret).ok());
  EXPECT_EQ(sim_yubikey_slot2(4242), std::vector<uint8_t>(secret.begin(), secret.end()));

  // The key drops the trailing run of the payload's last byte as padding: a
  // challenge ending in 0x00 keeps it (padded with 0xFF), a full 64-byte
  // challenge loses its own last byte.
  std::vector<uint8_t> full(64);
  for (size_t i = 0; i < 64; ++i) full[i] = static_cast<uint8_t>(i + 1);
  struct Case {
    std::vector<uint8_t> challenge, hashed;
  };
  for (const Case& c : {Case{bytes("hello"), bytes("hello")}, Case{{9, 8, 0}, {9, 8, 0}},
                        Case{full, std::vector<uint8_t>(full.begin(), full.end() - 1)}}) {
    auto r = usb_key_hmac_exchange(*ctx.value, *key.value, c.challenge);
    ASSERT_TRUE(r.ok()) << r.error.text;
    auto want = hmac_sha1({secret.begin(), secret.end()}, c.hashed);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), r.value->begin())) << c.challenge.size();
  }
}

TEST_F(UsbKeySim, TouchWithheldWaitsForTheButtonOrTheCallersStop) {
  sim_yubikey_plug({7, {"otp"}, {SimTouch::Mode::Withheld}});
  auto ctx = usb_key_init(sim_usb_bus());
  auto key = usb_key_find(*ctx.value, 7u);
  ASSERT_TRUE(key.ok());
  std::array<uint8_t, 20> secret{};
  ASSERT_TRUE(usb_key_write_slot2(*ctx.value, *key.value, secret).ok());

  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  auto r = usb_key_hmac_exchange(*ctx.value, *key.value, bytes("x"), PollLimit{&stop});
  stopper.join();
  EXPECT_EQ(r.error.text, "UsbError(Timeout)");

  // The button is pressed every 20 ms until the key has answered.
  std::atomic<bool> done{false};
  std::thread toucher([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      sim_yubikey_touch(7);
    }
  });
  auto answered = usb_key_hmac_exchange(*ctx.value, *key.value, bytes("x"));
  done = true;
  toucher.join();
  EXPECT_TRUE(answered.ok()) << answered.error.text;
}

}  // namespace
}  // namespace quillon::vault::yubikey
