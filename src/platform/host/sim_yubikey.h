// The host's simulated YubiKeys on a simulated USB bus. Each key speaks the
// challenge-response protocol over 8-byte HID feature reports: writes carry
// 7 bytes of a 70-byte frame and a part number, reads hand out the status
// byte (0x80 busy, 0x40 response pending, low bits the sequence) and the
// response in 7-byte pieces. A key answers the serial command (0x10), takes
// a slot-2 configuration (0x03, checksum checked) and answers an HMAC-SHA1
// challenge (0x38) with the programmed secret once its button is touched:
// at once ("given"), after a delay, or only when `sim_yubikey_touch` is
// called ("withheld").
//
// `sim_usb_bus()` is the bus as the USB seam sees it. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/usb_seam.h"

namespace quillon::platform::host {

inline constexpr uint16_t kSimYubiKeyVendor = 0x1050;
inline constexpr uint16_t kSimYubiKeyProduct = 0x0407;

struct SimTouch {
  enum class Mode { Given, Withheld, Delayed } mode = Mode::Given;
  uint32_t delay_ms = 0;  // Delayed only
};

struct SimYubiKeySpec {
  uint32_t serial = 0;
  std::vector<std::string> interfaces = {"otp", "ccid"};
  SimTouch touch;
};

// Plugs a key in, or changes the key with that serial; it keeps its slot 2.
void sim_yubikey_plug(const SimYubiKeySpec& spec);
// Pulls the key out; false when no such key is in.
bool sim_yubikey_unplug(uint32_t serial);
// A touch of the key's button now: answers a challenge that waits for one.
// False when no such key is in.
bool sim_yubikey_touch(uint32_t serial);
// The keys plugged in, in bus order.
std::vector<SimYubiKeySpec> sim_yubikeys();
// The secret slot 2 holds, if programmed (tests).
std::optional<std::vector<uint8_t>> sim_yubikey_slot2(uint32_t serial);
// Tests: a key that refuses to be opened (libusb's Access error).
void sim_yubikey_refuse_open(uint32_t serial, bool refuse);
// Tests: pulls every key out and forgets them.
void sim_yubikeys_reset();

// The simulated bus behind the USB seam (one per call; stateless itself).
UsbApi& sim_usb_bus();

}  // namespace quillon::platform::host
