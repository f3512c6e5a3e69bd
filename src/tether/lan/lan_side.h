// The local-network side of tether as the runtime and the status see it:
// the session key pair of this process run, the running LAN side (absent
// while none runs), the LAN generation that tells its threads to stop, and
// the two tables the status reads: the LAN peer table (devices seen on the
// network, by key id) and the connection table (open direct sessions, by
// device fingerprint). The discovery and the sessions that fill them start
// through the lan_start call point (tether_parts.h); until they exist both
// tables stay empty.
//
// Each table and the LAN state have their own lock; none is held across a
// network wait. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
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
  // The connection check, then the dialer.
  std::function<void()> dial_pass;
};

// A device seen on the network.
struct LanSighting {
  bool awaiting_peer = false;  // the last dial reached it but its handshake was refused
  std::optional<int64_t> last_attempt_ms;
  uint32_t failures = 0;
};

// An open direct session.
struct LanConnection {
  std::optional<uint64_t> rtt_ms;
  // Shuts the socket down in both directions.
  std::function<void()> shutdown;
  // Sends a Text message and a Ping under the write lock and waits up to
  // 2000 ms for the Pong: "write: <cause>" or "not confirmed" (the session
  // is then shut down). Filled by the direct sessions.
  std::function<core::Status(const std::string& text)> send_text;
};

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
// Clears every sighting's back-off, then the dial pass.
void lan_redial_now();

// Table reads and writes (the LAN side's threads; the status).
std::optional<LanConnection> lan_connection(std::string_view fingerprint);
std::optional<LanSighting> lan_sighting(std::string_view key_id);
void lan_connection_put(const std::string& fingerprint, LanConnection c);
void lan_sighting_put(const std::string& key_id, LanSighting s);

}  // namespace quillon::tether
