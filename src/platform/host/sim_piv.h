// The PIV application of the host's simulated YubiKeys, behind the smart-card
// seam: every simulated key with the "ccid" interface is a reader holding a
// card that answers SELECT, GET SERIAL, GET METADATA (6A82 for an empty slot,
// 6D00 on a key whose firmware lacks it), management-key authentication
// (3DES or AES-192; AES-128 and AES-256 keys are accepted as algorithms too),
// key generation in a slot (P-256) and P-256 key agreement. Replies longer
// than 64 bytes come in 61xx chunks. A key with touch policy "always" waits
// for the simulated key's touch (given, delayed or withheld, as for
// challenge-response); an untouched key answers 6982 after `touch_timeout`.
// A key marked busy is held by another application: connecting to it is a
// sharing violation.
//
// The card keeps its slots while unplugged; `sim_yubikeys_reset` forgets them.
// Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/pcsc_seam.h"

namespace quillon::platform::host {

// The maker's published factory management key.
inline constexpr uint8_t kPivFactoryManagementKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4,
                                                         5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};

struct SimPivSpec {
  // Algorithm byte of the management key: 0x03 3DES, 0x08 AES-128, 0x0A
  // AES-192, 0x0C AES-256.
  uint8_t management_algorithm = 0x03;
  // False: the key was changed from the factory default (it is then random).
  bool management_default = true;
  // False: GET METADATA answers 6D00, as on firmware before 5.2.3.
  bool metadata = true;
  // Another application holds the card: connections fail with a sharing
  // violation.
  bool busy = false;
  // How long a touch-policy key waits for a touch before answering 6982.
  std::chrono::milliseconds touch_timeout{15000};
};

struct SimPivSlot {
  uint8_t slot = 0;
  uint8_t pin_policy = 0;
  uint8_t touch_policy = 0;
  std::vector<uint8_t> public_point;  // 65 bytes
};

// Sets the PIV side of a key by serial (kept for when it is plugged in).
void sim_piv_configure(uint32_t serial, const SimPivSpec& spec);
SimPivSpec sim_piv_spec(uint32_t serial);
// Puts a generated P-256 key in a slot (policies "never" and "always"), as if
// another tool had; answers its public point.
std::vector<uint8_t> sim_piv_fill_slot(uint32_t serial, uint8_t slot);
// The slots holding keys, in slot order.
std::vector<SimPivSlot> sim_piv_slots(uint32_t serial);
// A touch on the key: answers a key agreement that waits for one.
void sim_piv_touch(uint32_t serial);
// Forgets every card (called by sim_yubikeys_reset).
void sim_piv_reset();

// The simulated smart-card service (stateless itself; one per process).
PcscApi& sim_pcsc_bus();

}  // namespace quillon::platform::host
