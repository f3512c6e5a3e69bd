#include "platform/host/sim_yubikey.h"

#include "platform/host/sim_piv.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>

namespace quillon::platform::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kStatusBusy = 0x80;
constexpr uint8_t kStatusPending = 0x40;
constexpr size_t kFrameLen = 70;
constexpr size_t kPayloadLen = 64;

uint16_t crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

struct Key {
  SimYubiKeySpec spec;
  uint8_t address = 0;
  bool refuse_open = false;
  std::optional<std::vector<uint8_t>> slot2;
  std::array<uint8_t, kFrameLen> frame{};
  // Response being handed out: data and the index of the next piece.
  std::vector<uint8_t> response;
  size_t next_piece = 0;
  // A challenge waiting for the button.
  std::optional<std::vector<uint8_t>> waiting_challenge;
  Clock::time_point waiting_since{};
  bool touched = false;
  int busy_reads = 0;  // reads that still show the busy flag
};

struct Bus {
  std::mutex mu;
  std::vector<Key> keys;
  uint8_t next_address = 2;
};
Bus& bus() {
  static Bus b;
  return b;
}

Key* find_serial(uint32_t serial) {
  for (auto& k : bus().keys)
    if (k.spec.serial == serial) return &k;
  return nullptr;
}
Key* find_address(uint8_t address) {
  for (auto& k : bus().keys)
    if (k.address == address) return &k;
  return nullptr;
}

std::vector<uint8_t> with_crc(std::vector<uint8_t> data) {
  uint16_t c = static_cast<uint16_t>(~crc16(data.data(), data.size()));
  data.push_back(static_cast<uint8_t>(c & 0xFF));
  data.push_back(static_cast<uint8_t>(c >> 8));
  return data;
}

std::vector<uint8_t> hmac_sha1(const std::vector<uint8_t>& key, const std::vector<uint8_t>& msg) {
  std::vector<uint8_t> out(20);
  unsigned len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), out.data(), &len);
  out.resize(len);
  return out;
}

void answer_challenge(Key& k) {
  auto msg = std::move(*k.waiting_challenge);
  k.waiting_challenge.reset();
  k.touched = false;
  k.response = with_crc(hmac_sha1(*k.slot2, msg));
  k.next_piece = 0;
}

// A whole frame arrived: check it and act on its command.
void run_frame(Key& k) {
  const uint8_t* payload = k.frame.data();
  uint16_t sum = static_cast<uint16_t>(k.frame[65] | (k.frame[66] << 8));
  k.response.clear();
  k.next_piece = 0;
  k.waiting_challenge.reset();  // a new command ends a wait for the button
  if (sum != crc16(payload, kPayloadLen)) return;  // a bad frame is dropped, as the key does
  switch (k.frame[64]) {
    case 0x10: {
      uint32_t s = k.spec.serial;
      k.response = with_crc({static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
                             static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
      break;
    }
    case 0x03: {
      // Slot-2 block: its own complemented checksum over bytes 0..49.
      uint16_t block_sum = static_cast<uint16_t>(payload[50] | (payload[51] << 8));
      if (block_sum != static_cast<uint16_t>(~crc16(payload, 50))) return;
      if (payload[46] != 0x40 || payload[47] != 0x2E) return;
      std::vector<uint8_t> secret(payload + 22, payload + 38);
      secret.insert(secret.end(), payload + 16, payload + 20);
      k.slot2 = std::move(secret);
      k.busy_reads = 3;  // the key writes its flash
      break;
    }
    case 0x38: {
      if (!k.slot2) return;  // slot 2 not set for challenge-response: no answer
      // Trailing bytes equal to the last byte are padding.
      size_t n = kPayloadLen;
      uint8_t last = payload[kPayloadLen - 1];
      while (n > 0 && payload[n - 1] == last) --n;
      k.waiting_challenge = std::vector<uint8_t>(payload, payload + n);
      k.waiting_since = Clock::now();
      k.touched = false;
      break;
    }
    default:
      break;
  }
}

void write_report(Key& k, const uint8_t* r) {
  if (r[7] == 0x8F && std::all_of(r, r + 7, [](uint8_t b) { return b == 0; })) {
    k.response.clear();
    k.next_piece = 0;
    k.waiting_challenge.reset();
    return;
  }
  if (!(r[7] & 0x80)) return;
  unsigned part = r[7] & 0x1F;
  if (part > 9) return;
  if (part == 0) k.frame.fill(0);
  std::memcpy(k.frame.data() + part * 7, r, 7);
  if (part == 9) run_frame(k);
}

void read_report(Key& k, uint8_t* r) {
  std::memset(r, 0, 8);
  if (k.busy_reads > 0) {
    --k.busy_reads;
    r[7] = kStatusBusy;
    return;
  }
  if (k.waiting_challenge) {
    bool answer = k.touched || k.spec.touch.mode == SimTouch::Mode::Given ||
                  (k.spec.touch.mode == SimTouch::Mode::Delayed &&
                   Clock::now() - k.waiting_since >= std::chrono::milliseconds(k.spec.touch.delay_ms));
    if (!answer) return;
    answer_challenge(k);
  }
  size_t at = k.next_piece * 7;
  if (at < k.response.size()) {
    size_t n = std::min<size_t>(7, k.response.size() - at);
    std::memcpy(r, k.response.data() + at, n);
    ++k.next_piece;
    r[7] = static_cast<uint8_t>(kStatusPending | (k.next_piece & 0x1F));
    return;
  }
  k.response.clear();
  k.next_piece = 0;
}

class SimBus final : public UsbApi {
 public:
  int init() override { return kUsbSuccess; }
  void exit() override {}
  int device_list(std::vector<UsbDevice>& out) override {
    std::lock_guard lock(bus().mu);
    out.clear();
    for (auto& k : bus().keys) {
      bool otp = std::find(k.spec.interfaces.begin(), k.spec.interfaces.end(), "otp") != k.spec.interfaces.end();
      if (otp) out.push_back(k.address);
    }
    return static_cast<int>(out.size());
  }
  int device_descriptor(UsbDevice dev, UsbDeviceDescriptor& out) override {
    std::lock_guard lock(bus().mu);
    if (!find_address(static_cast<uint8_t>(dev))) return kUsbErrorNoDevice;
    out = {kSimYubiKeyVendor, kSimYubiKeyProduct, 2};
    return kUsbSuccess;
  }
  uint8_t bus_number(UsbDevice) override { return 1; }
  uint8_t device_address(UsbDevice dev) override { return static_cast<uint8_t>(dev); }
  int open(UsbDevice dev, UsbHandle& out) override {
    std::lock_guard lock(bus().mu);
    Key* k = find_address(static_cast<uint8_t>(dev));
    if (!k) return kUsbErrorNoDevice;
    if (k->refuse_open) return kUsbErrorAccess;
    out = dev;
    return kUsbSuccess;
  }
  void close(UsbHandle) override {}
  int config_descriptor(UsbDevice dev, uint8_t index, UsbConfigDescriptor& out) override {
    std::lock_guard lock(bus().mu);
    if (index != 0 || !find_address(static_cast<uint8_t>(dev))) return kUsbErrorNotFound;
    out = UsbConfigDescriptor{1, {{UsbAltSetting{0}}}};
    return kUsbSuccess;
  }
  int kernel_driver_active(UsbHandle, int) override { return 1; }
  int get_configuration(UsbHandle, int& out) override {
    out = 1;
    return kUsbSuccess;
  }
  int set_configuration(UsbHandle, int) override { return kUsbSuccess; }
  int release_interface(UsbHandle, int) override { return kUsbErrorNotFound; }
  int string_descriptor_ascii(UsbHandle h, uint8_t index, std::string& out) override {
    std::lock_guard lock(bus().mu);
    if (!find_address(static_cast<uint8_t>(h))) return kUsbErrorNoDevice;
    if (index != 2) return kUsbErrorPipe;
    out = "YubiKey OTP+FIDO+CCID";
    return static_cast<int>(out.size());
  }
  int control_transfer(UsbHandle h, uint8_t request_type, uint8_t request, uint16_t value, uint16_t,
                       uint8_t* data, uint16_t length, unsigned) override {
    std::lock_guard lock(bus().mu);
    Key* k = find_address(static_cast<uint8_t>(h));
    if (!k) return kUsbErrorNoDevice;
    if (value != 0x0300 || length != 8) return kUsbErrorPipe;
    if (request_type == 0xA1 && request == 0x01) {
      read_report(*k, data);
      return 8;
    }
    if (request_type == 0x21 && request == 0x09) {
      write_report(*k, data);
      return 8;
    }
    return kUsbErrorPipe;
  }
};

}  // namespace

void sim_yubikey_plug(const SimYubiKeySpec& spec) {
  std::lock_guard lock(bus().mu);
  if (Key* k = find_serial(spec.serial)) {
    k->spec = spec;
    return;
  }
  Key k;
  k.spec = spec;
  k.address = bus().next_address++;
  bus().keys.push_back(std::move(k));
}

bool sim_yubikey_unplug(uint32_t serial) {
  std::lock_guard lock(bus().mu);
  auto& keys = bus().keys;
  auto it = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.spec.serial == serial; });
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

bool sim_yubikey_touch(uint32_t serial) {
  {
    std::lock_guard lock(bus().mu);
    Key* k = find_serial(serial);
    if (!k) return false;
    if (k->waiting_challenge) k->touched = true;
  }
  sim_piv_touch(serial);  // outside the bus lock: the card takes its own first
  return true;
}

std::vector<SimYubiKeySpec> sim_yubikeys() {
  std::lock_guard lock(bus().mu);
  std::vector<SimYubiKeySpec> out;
  for (auto& k : bus().keys) out.push_back(k.spec);
  return out;
}

std::optional<std::vector<uint8_t>> sim_yubikey_slot2(uint32_t serial) {
  std::lock_guard lock(bus().mu);
  Key* k = find_serial(serial);
  if (!k) return std::nullopt;
  return k->slot2;
}

void sim_yubikey_refuse_open(uint32_t serial, bool refuse) {
  std::lock_guard lock(bus().mu);
  if (Key* k = find_serial(serial)) k->refuse_open = refuse;
}

void sim_yubikeys_reset() {
  {
    std::lock_guard lock(bus().mu);
    bus().keys.clear();
    bus().next_address = 2;
  }
  sim_piv_reset();
}

UsbApi& sim_usb_bus() {
  static SimBus b;
  return b;
}

}  // namespace quillon::platform::host
