// TetherStatus: everything the front end shows about tether, in one record
// built from the shared values (each read under its own lock, one after the
// other, so it is not one atomic snapshot), and sent to every window as
// "tether-status" whenever something it shows changed.
//
// JSON form, keys in this order:
//   enabled            tether is available (signed in and `tetherEnabled`)
//   announced          this device is in the phone book
//   deviceLabel        this device's label (below)
//   peers              the phone book as last answered, each peer with all
//                      eight keys (absent values null)
//   lan                one {deviceFingerprint, connected, rttMs, onLan,
//                      awaitingPeer} per peer
//   pairing            one pairing state name per peer
//   pairsLoaded        the pair registry is loaded
//   saved              the registry's entries sorted by label, each
//                      {deviceFingerprint, label, os, decision, keyNumber}
//   relay              "off", "connecting", "connected" or "error"
//   ownKeyNumber       the key number of this device's device key, or null
//   pinnedKeyNumbers   one per peer: the key number pinned for a "yes"
//                      entry, else null
//   lastError          the last phone-book error, or null
//
// This device's label: the computer name, else the host name (valid UTF-8,
// at most 255 bytes), else "LocalHost"; trimmed of white space; "this
// device" when nothing is left. Computed on each use. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillon::tether {

std::string tether_own_label();
nlohmann::ordered_json tether_status_build();
// Builds the status and emits "tether-status" (nothing before the shell runs).
void tether_emit_status();

}  // namespace quillon::tether
