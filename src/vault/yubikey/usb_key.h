// The YubiKey's challenge-response protocol over USB: keys are found on the
// bus, their serial numbers read, an HMAC-SHA1 challenge sent to slot 2 and
// a new slot-2 configuration written. Commands travel as 70-byte frames
// (64 payload bytes, the command, a CRC-16) cut into 8-byte HID feature
// reports; the host polls the key's status byte.
//
// Every call blocks and holds no lock; the caller serialises use of a key
// (the YubiKey lock) and bounds the time. Nothing here logs.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/host/usb_seam.h"

namespace quillon::vault::yubikey {

using platform::host::UsbApi;

// The text of a failure of this layer ("UsbError(Busy)", "DeviceNotFound",
// "WrongCRC", ...).
struct UsbKeyError {
  std::string text;
};
template <class T>
struct UsbResult {
  std::optional<T> value;
  UsbKeyError error;
  bool ok() const { return value.has_value(); }
};

// "UsbError(<kind>)" for a libusb error code.
std::string usb_error_text(int code);

struct UsbKeyDevice {
  std::optional<std::string> name;
  std::optional<uint32_t> serial;
  uint16_t product_id = 0;
  uint16_t vendor_id = 0;
  uint8_t bus = 0;
  uint8_t address = 0;
};

bool usb_key_matches(uint16_t vendor_id, uint16_t product_id);

// CRC-16 (RFC 1662's frame check without the final complement).
uint16_t crc16(std::span<const uint8_t> bytes);
// The residue of a good block followed by its complemented checksum.
inline constexpr uint16_t kCrcResidueOk = 0xF0B8;

inline constexpr uint8_t kCmdSlot2Write = 0x03;
inline constexpr uint8_t kCmdSerial = 0x10;
inline constexpr uint8_t kCmdHmacSlot2 = 0x38;

using Frame = std::array<uint8_t, 70>;
Frame make_frame(std::span<const uint8_t, 64> payload, uint8_t command);
// The 64-byte payload of a challenge of at most 64 bytes (padding differs
// from the challenge's last byte).
std::array<uint8_t, 64> challenge_payload(std::span<const uint8_t> challenge);
// The 64-byte payload of a slot-2 configuration holding the 20-byte secret.
std::array<uint8_t, 64> slot2_config_payload(std::span<const uint8_t, 20> secret);

// A libusb context over the seam; released when dropped.
class UsbKeyContext {
 public:
  explicit UsbKeyContext(UsbApi& api) : api_(&api) {}
  UsbKeyContext(UsbKeyContext&& o) noexcept : api_(o.api_), live_(o.live_) { o.live_ = false; }
  UsbKeyContext(const UsbKeyContext&) = delete;
  ~UsbKeyContext();
  UsbApi& api() const { return *api_; }

 private:
  friend UsbResult<UsbKeyContext> usb_key_init(UsbApi& api);
  UsbApi* api_;
  bool live_ = false;
};

// Bounds on status polling so that an abandoned exchange lets go of the key:
// a poll loop gives up once `stop` is set (the caller's deadline passed).
struct PollLimit {
  const std::atomic<bool>* stop = nullptr;
  bool stopped() const { return stop && stop->load(); }
};

UsbResult<UsbKeyContext> usb_key_init(UsbApi& api);
UsbResult<std::vector<UsbKeyDevice>> usb_key_list(UsbKeyContext& ctx);
UsbResult<UsbKeyDevice> usb_key_find(UsbKeyContext& ctx, std::optional<uint32_t> target_serial);
UsbResult<uint32_t> usb_key_read_serial(UsbKeyContext& ctx, const UsbKeyDevice& device);
// The 20-byte response of slot 2; waits for the key's touch.
UsbResult<std::array<uint8_t, 20>> usb_key_hmac_exchange(UsbKeyContext& ctx, const UsbKeyDevice& device,
                                                         std::span<const uint8_t> challenge,
                                                         PollLimit limit = {});
UsbResult<bool> usb_key_write_slot2(UsbKeyContext& ctx, const UsbKeyDevice& device,
                                    std::span<const uint8_t, 20> secret, PollLimit limit = {});

}  // namespace quillon::vault::yubikey
