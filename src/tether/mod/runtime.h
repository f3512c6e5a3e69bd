// The tether runtime: the one entry point tether_reconcile that keeps tether
// in line with the sign-in state and the `tetherEnabled` setting, the main
// task it starts (announce this device to the phone book, or withdraw it),
// the 60-second ticker, the shutdown path, the full reset for a sign-out or
// a change of user, and the dial-now operation.
//
// Tether is *available* while a session verified within 604800 s exists and
// `tetherEnabled` is on. reconcile (from start-up, every sign-in, the zcrypt
// key's arrival, settings commits, the refresh command, the ticker and the
// end of a run) decides in this order: transports in line with the
// settings; the shutdown path when not available; the ticker started once;
// nothing while the announcement is fresh (younger than 300 s) unless
// forced; nothing to withdraw without an announcement or a session; nothing
// before the 60-s back-off of a failed run unless forced; at most one run at
// a time. A run remembers the tether generation it started with and drops a
// phone-book answer that arrives after tether_reset_all raised it.
//
// Log target "tether". reconcile may be called from any thread and never
// waits on the network; runs go to the run time's blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "tether/api/peer.h"
#include "tether/lan/lan_side.h"

namespace quillon::tether {

inline constexpr int64_t kAnnounceFreshSeconds = 299;  // an older announcement is renewed
inline constexpr int64_t kRetryBackoffSeconds = 60;
inline constexpr std::chrono::seconds kTickerPeriod{60};

bool tether_available();
void tether_reconcile(bool force);
// One run (started by tether_reconcile only).
void tether_main_task(uint64_t generation, bool enabled);
// The relay in line with the settings: started when tether is available,
// `tetherRelayEnabled` is on and a session key pair exists (at most one
// task; a task ending after its generation moved on starts again), else
// stopped.
void tether_start_transports();
// Ends the running task's generation and sets the state off (INFO "relay:
// stopped" and the status when it was not off).
void tether_relay_stop();
// At a clean exit, before the run time shuts down: from now on reconcile and
// the transports start nothing (a relay task ending now does not start
// another, and the run time refusing work is no error), then the relay stops.
void tether_stop_for_exit();
void tether_reset_all();
void tether_redial_now();

// The Z-Crypt key's arrival: when tether is available and the pair registry
// is not loaded yet, loads it (then the pin pass, a redial, the status and
// the prompt), sets the re-run flag and reconciles at once.
void tether_zcrypt_key_arrived();

// The body of tether_refresh (without the sign-in gate): the status, or the
// phone book's error text.
core::Result<nlohmann::ordered_json> tether_peers_refresh();

// Shared values, each read under its own lock.
SessionKeysPtr tether_session_keys();
std::vector<Peer> tether_peers_snapshot();
std::optional<std::string> tether_last_error();
bool tether_announced();
uint64_t tether_generation();
// 0 "off", 1 "connecting", 2 "connected", 3 "error".
uint8_t tether_relay_state();
// Sets the state for a relay task of that generation (a stale task changes
// nothing); emits the status when it changed.
void tether_relay_state_set(uint64_t generation, uint8_t code);
uint64_t tether_relay_generation();
// In the phone book with pair check Pinned or Unpinned.
bool tether_peer_trusted(std::string_view fingerprint);

// Test support: forgets the ticker flag and every runtime value.
void tether_runtime_reset_for_testing();

}  // namespace quillon::tether
