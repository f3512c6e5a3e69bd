// The local-network side of tether as the runtime and the status see it:
// the session key pair of this process run, the running LAN side (absent
// while none runs), the LAN generation that tells its threads to stop, and
// the two tables the status reads: the LAN peer table (devices seen on the
// network, by key id) and the connection table (open direct sessions, by
// device fingerprint). Discovery and the direct sessions (discovery.h,
// sessions.h) fill them; they start through the lan_start call point
// (tether_parts.h).
//
// Each table and the LAN state have their own lock; none is held across a
// network wait. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "tether/lan/connection.h"
#include "tether/noise/primitives.h"

namespace quillon::tether {

// The X25519 key pair of this process run: the Noise static key of direct
// sessions and relay sealing. Immutable once made; wiped when dropped.
struct SessionKeyPair {
  noise::KeyPair keys;
  ~SessionKeyPair() { keys.wipe(); }
};
using SessionKeysPtr = std::shared_ptr<const SessionKeyPair>;

// A running LAN side, as its start hands it over.
struct LanSide {
  SessionKeysPtr keys;
  // Unregisters the multicast DNS service and shuts its responder down.
  std::function<void()> stop_discovery;
  // The close rules, then the dialer.
  std::function<void()> dial_pass;
  std::string own_key_id;
  // The address the service advertises (none: automatic addresses).
  std::optional<std::string> advertised_ipv4;
};

// A device seen on the network (the LAN peer table, by advertised key id).
struct LanSighting {
  // Its private IPv4 addresses with its port ("<ip>", port), sorted.
  std::vector<std::pair<std::string, uint16_t>> addresses;
  core::SteadyTime first_seen{};
  std::optional<core::SteadyTime> last_attempt;
  uint32_t failures = 0;        // consecutive failed dials (saturating)
  bool unknown_reported = false;  // a phone-book refresh was asked for it once
  bool awaiting_peer = false;   // the last dial reached it but its handshake was refused
};

using LanSightings = std::map<std::string, LanSighting, std::less<>>;
struct LanPeerTable {
  std::mutex mu;
  LanSightings entries;
};
LanPeerTable& lan_peer_table();

// Anyone on the network can announce devices, so the table keeps every
// paired device it sees but at most this many others.
inline constexpr size_t kMaxUnpairedSightings = 256;
// Brings the unpaired entries (key ids not in `paired`) down to the cap,
// those first seen earliest going first; `keep` (the entry just made) stays.
// Answers how many went. The caller holds the table's lock.
size_t lan_sightings_cap(LanSightings& entries, std::string_view keep, const std::set<std::string>& paired);

// What the dialer and the registration need of the running LAN side.
struct LanSnapshot {
  std::string own_key_id;
  SessionKeysPtr keys;
  uint64_t generation = 0;
};
std::optional<LanSnapshot> lan_state_snapshot();
std::optional<std::string> lan_advertised_ipv4(uint64_t generation);

uint64_t lan_generation();
// Starts the LAN side through the lan_start call point with this run's key
// pair, after stopping one that runs with other keys; nothing when it
// already runs with these. Fails with the start's error.
core::Status lan_side_start(const SessionKeysPtr& keys);
// Whether a LAN side runs, and whether it runs with these keys.
bool lan_side_running();
bool lan_side_running_with(const SessionKeysPtr& keys);

// tether_shutdown: raises the LAN generation, takes the LAN state out and,
// when there was one, stops discovery, closes every connection, empties the
// LAN peer table and the dialing set, logs INFO "LAN down (gen <g>, closed
// <n> connection(s))" and emits the status.
void tether_shutdown();
// The dial pass (nothing when no LAN side runs).
void lan_dial_pass();
// Clears every sighting's back-off (its last attempt and its failure count),
// then the dial pass.
void lan_redial_now();

// Table reads and writes (the LAN side's threads; the status).
std::shared_ptr<LanConnection> lan_connection(std::string_view fingerprint);
std::vector<std::shared_ptr<LanConnection>> lan_connections();
std::optional<LanSighting> lan_sighting(std::string_view key_id);
void lan_sighting_put(const std::string& key_id, LanSighting s);
// Enters `c` unless the table holds a connection of its device that
// `keep_existing` prefers; a replaced connection comes back in `replaced`.
bool lan_connection_enter(const std::shared_ptr<LanConnection>& c,
                          const std::function<bool(const LanConnection& existing)>& keep_existing,
                          std::shared_ptr<LanConnection>& replaced);
// Removes the device's connection when it is still this one.
bool lan_connection_remove(const std::string& fingerprint, uint64_t serial);
// The dialing set: whether the key id was newly inserted.
bool lan_dialing_insert(const std::string& key_id);
void lan_dialing_erase(const std::string& key_id);

}  // namespace quillon::tether
