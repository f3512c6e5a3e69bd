#include "vault/yubikey/usb_key.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/clock.h"
#include "core/utf8.h"
#include "crypto/bytes.h"

namespace quillon::vault::yubikey {
namespace {

using namespace platform::host;

constexpr unsigned kTransferTimeoutMs = 2000;
constexpr uint8_t kStatusBusy = 0x80;
constexpr uint8_t kStatusPending = 0x40;
constexpr uint8_t kSequenceMask = 0x1F;
constexpr size_t kResponseArea = 36;

UsbKeyError fail(std::string text) { return UsbKeyError{std::move(text)}; }
UsbKeyError usb_fail(int code) { return fail(usb_error_text(code)); }

// The key answers in its own time: the pause paces the polls (real time,
// ended by the thread's stop signal).
void poll_pause() { core::clock().pace(std::chrono::milliseconds(1)); }

// An open key; closed when dropped.
class OpenKey {
 public:
  OpenKey(UsbApi& api, UsbHandle h) : api_(api), h_(h) {}
  OpenKey(const OpenKey&) = delete;
  ~OpenKey() { api_.close(h_); }
  UsbHandle handle() const { return h_; }

 private:
  UsbApi& api_;
  UsbHandle h_;
};

std::optional<UsbKeyError> read_report(UsbApi& api, UsbHandle h, uint8_t* out, int& got) {
  int n = api.control_transfer(h, 0xA1, 0x01, 0x0300, 0, out, 8, kTransferTimeoutMs);
  if (n < 0) return usb_fail(n);
  got = n;
  return std::nullopt;
}

std::optional<UsbKeyError> write_report(UsbApi& api, UsbHandle h, const uint8_t* report) {
  uint8_t buf[8];
  std::memcpy(buf, report, 8);
  int n = api.control_transfer(h, 0x21, 0x09, 0x0300, 0, buf, 8, kTransferTimeoutMs);
  if (n < 0) return usb_fail(n);
  if (n < 8) return fail("CanNotWriteToDevice");
  return std::nullopt;
}

std::optional<UsbKeyError> wait_not_busy(UsbApi& api, UsbHandle h, PollLimit limit) {
  for (;;) {
    uint8_t r[8] = {};
    int got = 0;
    if (auto e = read_report(api, h, r, got)) return e;
    if (!(r[7] & kStatusBusy)) return std::nullopt;
    if (limit.stopped()) return usb_fail(kUsbErrorTimeout);
    poll_pause();
  }
}

std::optional<UsbKeyError> write_frame(UsbApi& api, UsbHandle h, const Frame& frame, PollLimit limit) {
  for (uint8_t part = 0; part < 10; ++part) {
    const uint8_t* p = frame.data() + part * 7;
    bool zero = std::all_of(p, p + 7, [](uint8_t b) { return b == 0; });
    if (zero && part != 0 && part != 9) continue;
    if (auto e = wait_not_busy(api, h, limit)) return e;
    uint8_t report[8];
    std::memcpy(report, p, 7);
    report[7] = static_cast<uint8_t>(0x80 | part);
    if (auto e = write_report(api, h, report)) return e;
  }
  return std::nullopt;
}

std::optional<UsbKeyError> read_response(UsbApi& api, UsbHandle h, std::array<uint8_t, kResponseArea>& area,
                                         PollLimit limit) {
  area.fill(0);
  for (;;) {
    int got = 0;
    if (auto e = read_report(api, h, area.data(), got)) return e;
    if (area[7] & kStatusPending) break;
    if (limit.stopped()) return usb_fail(kUsbErrorTimeout);
    poll_pause();
  }
  size_t pos = 7;
  for (;;) {
    if (pos + 8 > area.size()) return fail("IOError(response longer than 36 bytes)");
    int got = 0;
    if (auto e = read_report(api, h, area.data() + pos, got)) return e;
    if (got < 8) break;
    uint8_t status = area[pos + 7];
    if (!(status & kStatusPending) || (status & kSequenceMask) == 0) break;
    pos += 7;
  }
  uint8_t reset[8] = {0, 0, 0, 0, 0, 0, 0, 0x8F};
  if (auto e = write_report(api, h, reset)) return e;
  return wait_not_busy(api, h, limit);
}

// Opens the key at the device's bus and address (a fresh device list).
UsbResult<UsbHandle> open_key(UsbApi& api, const UsbKeyDevice& device) {
  std::vector<UsbDevice> list;
  if (api.device_list(list) < 0) return {std::nullopt, fail("DeviceNotFound")};
  for (UsbDevice dev : list) {
    UsbDeviceDescriptor desc;
    if (api.device_descriptor(dev, desc) < 0) return {std::nullopt, fail("DeviceNotFound")};
    if (api.bus_number(dev) != device.bus || api.device_address(dev) != device.address) continue;
    UsbHandle h = 0;
    if (api.open(dev, h) < 0) return {std::nullopt, fail("OpenDeviceError")};
    UsbConfigDescriptor config;
    if (api.config_descriptor(dev, 0, config) < 0) {
      api.close(h);
      continue;
    }
    for (const auto& alts : config.interfaces) {
      for (const auto& alt : alts) {
        if (api.kernel_driver_active(h, alt.interface_number) != 1) continue;
        int active = 0;
        int rc = api.get_configuration(h, active);
        if (rc >= 0 && active != config.configuration_value)
          rc = api.set_configuration(h, config.configuration_value);
        if (rc < 0) {
          api.close(h);
          return {std::nullopt, usb_fail(rc)};
        }
      }
    }
    return {h, {}};
  }
  return {std::nullopt, fail("DeviceNotFound")};
}

std::optional<std::string> product_name(UsbApi& api, UsbHandle h, uint8_t index) {
  if (index == 0) return std::nullopt;
  std::string text;
  int n = api.string_descriptor_ascii(h, index, text);
  if (n < 0) return std::nullopt;
  if (text.size() > 255) text.resize(255);
  if (!core::utf8_valid(text)) return std::nullopt;
  return text;
}

// Walks the bus; `take` answers whether a candidate ends the walk.
template <class Take>
std::optional<UsbKeyError> walk(UsbKeyContext& ctx, Take take) {
  UsbApi& api = ctx.api();
  std::vector<UsbDevice> list;
  int rc = api.device_list(list);
  if (rc < 0) return usb_fail(rc);
  for (UsbDevice dev : list) {
    UsbDeviceDescriptor desc;
    if ((rc = api.device_descriptor(dev, desc)) < 0) return usb_fail(rc);
    if (!usb_key_matches(desc.vendor_id, desc.product_id)) continue;
    UsbHandle h = 0;
    if ((rc = api.open(dev, h)) < 0) return usb_fail(rc);
    UsbKeyDevice key;
    key.vendor_id = desc.vendor_id;
    key.product_id = desc.product_id;
    key.bus = api.bus_number(dev);
    key.address = api.device_address(dev);
    key.name = product_name(api, h, desc.product_string_index);
    api.close(h);
    auto serial = usb_key_read_serial(ctx, key);
    if (serial.ok()) key.serial = *serial.value;
    if (take(std::move(key))) break;
  }
  return std::nullopt;
}

}  // namespace

std::string usb_error_text(int code) {
  static constexpr const char* kKinds[] = {"Io",   "InvalidParam", "Access",      "NoDevice",
                                           "NotFound", "Busy",     "Timeout",     "Overflow",
                                           "Pipe", "Interrupted",  "NoMem",       "NotSupported"};
  if (code <= -1 && code >= -12) return std::string("UsbError(") + kKinds[-code - 1] + ")";
  return "UsbError(Other)";
}

bool usb_key_matches(uint16_t vendor_id, uint16_t product_id) {
  static constexpr uint16_t kVendors[] = {0x1050, 0x1D50, 0x20A0};
  static constexpr uint16_t kProducts[] = {0x0010, 0x0110, 0x0113, 0x0114, 0x0116, 0x0401,
                                           0x0403, 0x0405, 0x0407, 0x60FC, 0x4211};
  return std::find(std::begin(kVendors), std::end(kVendors), vendor_id) != std::end(kVendors) &&
         std::find(std::begin(kProducts), std::end(kProducts), product_id) != std::end(kProducts);
}

uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

Frame make_frame(std::span<const uint8_t, 64> payload, uint8_t command) {
  Frame f{};
  std::copy(payload.begin(), payload.end(), f.begin());
  f[64] = command;
  uint16_t c = crc16(payload);
  f[65] = static_cast<uint8_t>(c & 0xFF);
  f[66] = static_cast<uint8_t>(c >> 8);
  return f;
}

std::array<uint8_t, 64> challenge_payload(std::span<const uint8_t> challenge) {
  std::array<uint8_t, 64> p{};
  size_t n = std::min<size_t>(challenge.size(), 64);
  uint8_t pad = (n > 0 && challenge[n - 1] == 0x00) ? 0xFF : 0x00;
  p.fill(pad);
  std::copy_n(challenge.begin(), n, p.begin());
  return p;
}

std::array<uint8_t, 64> slot2_config_payload(std::span<const uint8_t, 20> secret) {
  std::array<uint8_t, 64> p{};
  std::copy(secret.begin() + 16, secret.end(), p.begin() + 16);
  std::copy(secret.begin(), secret.begin() + 16, p.begin() + 22);
  p[46] = 0x40;  // ticket flags: challenge-response
  p[47] = 0x2E;  // HMAC-SHA1, short challenges, touch required
  uint16_t c = static_cast<uint16_t>(~crc16(std::span(p.data(), 50)));
  p[50] = static_cast<uint8_t>(c & 0xFF);
  p[51] = static_cast<uint8_t>(c >> 8);
  return p;
}

UsbKeyContext::~UsbKeyContext() {
  if (live_) api_->exit();
}

UsbResult<UsbKeyContext> usb_key_init(UsbApi& api) {
  int rc = api.init();
  if (rc < 0) return {std::nullopt, usb_fail(rc)};
  UsbKeyContext ctx(api);
  ctx.live_ = true;
  UsbResult<UsbKeyContext> out;
  out.value.emplace(std::move(ctx));
  return out;
}

UsbResult<std::vector<UsbKeyDevice>> usb_key_list(UsbKeyContext& ctx) {
  std::vector<UsbKeyDevice> found;
  if (auto e = walk(ctx, [&](UsbKeyDevice d) {
        found.push_back(std::move(d));
        return false;
      }))
    return {std::nullopt, *e};
  if (found.empty()) return {std::nullopt, fail("DeviceNotFound")};
  return {std::move(found), {}};
}

UsbResult<UsbKeyDevice> usb_key_find(UsbKeyContext& ctx, std::optional<uint32_t> target_serial) {
  std::optional<UsbKeyDevice> hit;
  if (auto e = walk(ctx, [&](UsbKeyDevice d) {
        if (target_serial && d.serial != target_serial) return false;
        hit = std::move(d);
        return true;
      }))
    return {std::nullopt, *e};
  if (!hit) return {std::nullopt, fail("DeviceNotFound")};
  return {std::move(hit), {}};
}

UsbResult<uint32_t> usb_key_read_serial(UsbKeyContext& ctx, const UsbKeyDevice& device) {
  UsbApi& api = ctx.api();
  auto h = open_key(api, device);
  if (!h.ok()) return {std::nullopt, h.error};
  std::array<uint8_t, kResponseArea> area{};
  {
    OpenKey key(api, *h.value);
    std::array<uint8_t, 64> zero{};
    if (auto e = wait_not_busy(api, key.handle(), {})) return {std::nullopt, *e};
    if (auto e = write_frame(api, key.handle(), make_frame(zero, kCmdSerial), {})) return {std::nullopt, *e};
    if (auto e = read_response(api, key.handle(), area, {})) return {std::nullopt, *e};
  }
  if (crc16(std::span(area.data(), 6)) != kCrcResidueOk) return {std::nullopt, fail("WrongCRC")};
  uint32_t serial = (uint32_t{area[0]} << 24) | (uint32_t{area[1]} << 16) | (uint32_t{area[2]} << 8) | area[3];
  return {serial, {}};
}

UsbResult<std::array<uint8_t, 20>> usb_key_hmac_exchange(UsbKeyContext& ctx, const UsbKeyDevice& device,
                                                         std::span<const uint8_t> challenge, PollLimit limit) {
  if (challenge.size() > 64) return {std::nullopt, fail("IOError(challenge longer than 64 bytes)")};
  UsbApi& api = ctx.api();
  auto h = open_key(api, device);
  if (!h.ok()) return {std::nullopt, h.error};
  std::array<uint8_t, kResponseArea> area{};
  struct Wipe {
    std::array<uint8_t, kResponseArea>& a;
    ~Wipe() { crypto::secure_zero(a.data(), a.size()); }
  } wipe_area{area};
  {
    OpenKey key(api, *h.value);
    if (auto e = wait_not_busy(api, key.handle(), limit)) return {std::nullopt, *e};
    if (auto e = write_frame(api, key.handle(), make_frame(challenge_payload(challenge), kCmdHmacSlot2), limit))
      return {std::nullopt, *e};
    if (auto e = read_response(api, key.handle(), area, limit)) return {std::nullopt, *e};
  }
  if (crc16(std::span(area.data(), 22)) != kCrcResidueOk) return {std::nullopt, fail("WrongCRC")};
  std::array<uint8_t, 20> response{};
  std::copy_n(area.begin(), 20, response.begin());
  return {response, {}};
}

UsbResult<bool> usb_key_write_slot2(UsbKeyContext& ctx, const UsbKeyDevice& device,
                                    std::span<const uint8_t, 20> secret, PollLimit limit) {
  UsbApi& api = ctx.api();
  auto h = open_key(api, device);
  if (!h.ok()) return {std::nullopt, h.error};
  auto payload = slot2_config_payload(secret);
  auto frame = make_frame(payload, kCmdSlot2Write);
  OpenKey key(api, *h.value);
  auto done = [&](std::optional<UsbKeyError> e) -> UsbResult<bool> {
    crypto::secure_zero(payload.data(), payload.size());
    crypto::secure_zero(frame.data(), frame.size());
    if (e) return {std::nullopt, *e};
    return {true, {}};
  };
  if (auto e = wait_not_busy(api, key.handle(), limit)) return done(e);
  if (auto e = write_frame(api, key.handle(), frame, limit)) return done(e);
  return done(wait_not_busy(api, key.handle(), limit));
}

}  // namespace quillon::vault::yubikey
