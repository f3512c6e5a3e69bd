// The relay client: one long-running task that keeps this device listening
// on its private channel of the backend's realtime service, so paired
// devices without a direct session can reach it. It chooses its listening
// session (cached, refreshed or newly subscribed), opens the realtime
// WebSocket ("ws://" only for a plain-http loopback backend, else "wss://"
// with the peer verified; 15 s to connect), joins "realtime:<topic>" with
// the access token, sends a heartbeat every 15 s (one unanswered for more
// than 10 s drops the link), renews the token once 300 s or less are left,
// and hands every broadcast {from, ct} to the dispatcher on a task of its
// own. Any failure logs WARN "relay: <error> — retry in <d>s", sets the
// error state and retries after 2, 4, 8 ... 60 s; a successful join starts
// the delays over. The task ends (closing the socket without a close code)
// within a second of its generation moving on.
//
// The address carries the anonymous key in its query, so it is never
// logged; tokens and sealed messages never reach a log line either.
// Time comes from core::clock(); the socket is served on a private
// io_context in slices of kRelayPollSlice. Runs on the run time's blocking
// pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/result.h"
#include "tether/relay/relay_session.h"

namespace quillon::tether {

inline constexpr std::chrono::seconds kRelayConnectLimit{15};
inline constexpr std::chrono::seconds kRelayHeartbeatPeriod{15};
inline constexpr std::chrono::seconds kRelayHeartbeatLimit{10};
inline constexpr std::chrono::seconds kRelayHousekeepingPeriod{1};
inline constexpr uint64_t kRelayFirstDelay = 2;
inline constexpr uint64_t kRelayMaxDelay = 60;
inline constexpr std::chrono::milliseconds kRelayPollSlice{20};

enum class RelayState : uint8_t { Off = 0, Connecting = 1, Connected = 2, Error = 3 };

struct RelayClientParts {
  // The relay generation now; the task ends once it differs from its own.
  std::function<uint64_t()> generation;
  // Sets the state for this task's generation (ignored when stale).
  std::function<void(RelayState)> set_state;
  RelaySessionCache* cache = nullptr;
  std::function<int64_t()> now_unix;
  std::function<core::Result<RelaySessionBody>()> subscribe;
  std::function<core::Result<std::string>()> refresh;
  // The backend's origin and anonymous key (backend.json).
  std::function<std::string()> backend_url;
  std::function<std::string()> anon_key;
  // Hands one broadcast to the dispatcher on a task of its own.
  std::function<void(std::string from, std::string ct)> dispatch;
};

// The realtime address for a backend origin: "ws://host:port" for plain
// http (a loopback host), "wss://host" otherwise, then
// "/realtime/v1/websocket?apikey=<key>&vsn=1.0.0"; an error for an origin
// it cannot read.
core::Result<std::string> relay_websocket_url(std::string_view backend_url, std::string_view anon_key);
// The channel messages the client sends, as the compact JSON text that goes
// out, members in the order topic, event, payload, ref (then join_ref):
// the join of "realtime:<topic>" with the access token, a heartbeat, and the
// renewed access token pushed to the channel.
std::string relay_join_message(std::string_view channel_topic, std::string_view access_token);
std::string relay_heartbeat_message(std::string_view ref);
std::string relay_token_message(std::string_view channel_topic, std::string_view ref, std::string_view access_token);

// An error text with the anonymous key cut out (error texts are logged).
std::string relay_error_redacted(std::string text, std::string_view anon_key);

// The relay task for generation `generation`.
void tether_relay_client(uint64_t generation, const RelayClientParts& parts);

}  // namespace quillon::tether
