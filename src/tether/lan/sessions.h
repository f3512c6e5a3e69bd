// Direct sessions between paired devices on one network: the Noise IK
// handshake over frames (prologue "zorva-tether-v1", payload 0x01 both ways,
// the first payload byte is the peer's capabilities), the dialer with its
// back-off and its rule of who dials (the smaller key id; the other side
// too after 15 s), the dial, accept and inbound paths checked against the
// phone book and the pairing answers, the registration with its preferred-
// connection rule, the reader of each connection and the session messages
// it handles (Ping, Pong, Text here; the file messages go to the file
// receiver and the Results to the result waiters), pings, the close
// rules and the unknown-key refresh (at most one per 30 s).
//
// Threads "tether-dial", "tether-accept", "tether-inbound" and "tether-read"
// run in tether's thread group; the LAN generation is their stop signal (a
// reader stops when its socket is shut down). Log target "tether"; peers are
// named by the first 6 characters of their ids. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "tether/lan/lan_side.h"

namespace quillon::tether {

inline constexpr char kNoisePrologue[] = "zorva-tether-v1";
inline constexpr std::chrono::seconds kDialTimeout{3};
inline constexpr std::chrono::seconds kSocketTimeout{5};
inline constexpr std::chrono::seconds kBothDialAfter{15};
inline constexpr std::chrono::milliseconds kAcceptIdle{250};
inline constexpr std::chrono::seconds kAcceptErrorPause{1};
inline constexpr int64_t kUnknownRefreshSeconds = 29;

// The wait before the next dial after `failures` consecutive failures:
// 5, 10, 20, 40, then 60 s.
std::chrono::seconds tether_dial_backoff(uint32_t failures);
// Whether this device keeps (prefers) a connection it dialed or accepted.
bool tether_connection_preferred(LanConnection::Via via, const std::string& own_key_id,
                                 const std::string& peer_key_id);

// The close rules, then the dialer (the LAN side's dial pass).
void tether_lan_dial_pass();
void tether_lan_dialer(const LanSnapshot& lan);
void tether_lan_close_rules();
void tether_lan_send_ping(const std::shared_ptr<LanConnection>& c);
uint64_t tether_next_ping_seq();
// The key ids of the phone-book peers this device trusts (paired).
std::set<std::string> tether_trusted_key_ids();
// Asks for a phone-book refresh unless one was asked within 29 s.
void tether_unknown_key_refresh(const std::string& key_id);

// The accept thread's body: polls the non-blocking listener until the
// generation moves on, then closes it.
void tether_lan_accept_loop(int listener, uint64_t generation, SessionKeysPtr keys);

}  // namespace quillon::tether
