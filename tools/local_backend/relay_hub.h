// The relay of the local backend: the "tether-relay" function, the refresh
// grant for the listening sessions it hands out, and the realtime WebSocket
// (/realtime/v1/websocket) where each device listens on its own channel.
//
//   tether-relay {session_token, device_fingerprint, action, to?, ct?}
//     subscribe  {success, access_token, refresh_token, expires_in, topic}
//     send       broadcasts {from, ct} on the channel of `to`, which must be
//                another device of the caller's account in the phone book
//                (the caller too): {success}, or error_code PEER_OFFLINE (no
//                joined channel), RATE_LIMITED (over the per-minute count),
//                TOO_LARGE (ct decodes to more than 65535 bytes)
//   POST /auth/v1/token?grant_type=refresh_token {refresh_token}
//                {access_token, refresh_token, expires_in}; 400 for a token
//                subscribe did not issue (or one already used)
//
// Channel messages are Phoenix-style JSON {topic, event, payload, ref,
// join_ref}: "phx_join" is checked against the access token and the topic,
// "heartbeat" and "access_token" are answered with "phx_reply", a channel
// whose token expired gets a "system" error and "phx_close".
//
// Switches, read at each use: relay.json {"tokenLifetimeSeconds",
// "ratePerMinute"}; faults.json "realtime": {"refuseJoins",
// "withholdHeartbeats", "repeatBroadcasts", "closeSockets"} (each true or
// absent). Tokens live in memory only. Any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/result.h"
#include "local_backend/functions.h"
#include "local_backend/store.h"
#include "net/loopback_server.h"

namespace quillon::local_backend {

inline constexpr int64_t kDefaultRelayTokenSeconds = 3600;
inline constexpr int64_t kDefaultRelayRatePerMinute = 120;
inline constexpr size_t kRelaySealedMax = 65535;

class RelayHub {
 public:
  explicit RelayHub(const Store& store) : store_(store) {}

  net::HttpResponse relay_function(const FunctionCall& call);
  net::HttpResponse refresh_grant(const net::HttpRequest& req);
  // Handlers for one accepted WebSocket.
  net::WebSocketHandlers websocket();

 private:
  struct Grant {
    std::string user;
    std::string device;
    std::string topic;
    int64_t expiry = 0;
  };
  struct Listener {
    std::string topic;  // "realtime:<topic>" once joined
    std::string access_token;
  };

  net::HttpResponse subscribe(const std::string& user, const std::string& device);
  net::HttpResponse send(const FunctionCall& call, const std::string& user, const std::string& device);
  nlohmann::ordered_json issue(const std::string& user, const std::string& device, const std::string& topic);
  void on_message(const std::shared_ptr<net::WebSocketPeer>& peer, const std::string& text);
  bool fault(const char* name) const;
  int64_t setting(const char* name, int64_t fallback) const;

  const Store& store_;
  mutable std::mutex mu_;
  std::map<std::string, Grant> access_;   // access token -> grant
  std::map<std::string, Grant> refresh_;  // refresh token -> grant
  std::map<net::WebSocketPeer*, std::pair<std::weak_ptr<net::WebSocketPeer>, Listener>> peers_;
  std::map<std::string, std::pair<int64_t, int64_t>> sends_;  // device -> (minute, count)
};

}  // namespace quillon::local_backend
