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
// absent). On the file store tokens live in memory only. On the database
// (start_bus) the tokens, the joined channels and the per-minute counts are
// rows, so any instance answers any of them, and a broadcast goes through
// LISTEN/NOTIFY on "quillon_relay" to the instance where its listener is
// (a message over the notify limit as a row, notified by its id); one
// sender's messages keep their order. Any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/result.h"
#include "local_backend/functions.h"
#include "local_backend/pg.h"
#include "local_backend/store.h"
#include "net/loopback_server.h"

namespace quillon::local_backend {

inline constexpr int64_t kDefaultRelayTokenSeconds = 3600;
inline constexpr int64_t kDefaultRelayRatePerMinute = 120;
inline constexpr size_t kRelaySealedMax = 65535;

class RelayHub {
 public:
  explicit RelayHub(const Store& store) : store_(store) {}
  ~RelayHub();

  // Shares the relay with the other instances over this database: starts the
  // listener. An error when it cannot listen.
  core::Status start_bus(std::shared_ptr<PgPool> pool);
  void stop();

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
  // The database's side (start_bus).
  core::Status bus_issue(const Grant& g, const std::string& access, const std::string& refresh);
  std::optional<Grant> bus_grant(const std::string& token, const char* kind, bool spend);
  void bus_joined(net::WebSocketPeer* peer, const std::string& topic);
  void bus_left(net::WebSocketPeer* peer);
  net::HttpResponse bus_send(const std::string& device, const std::string& topic, const std::string& text,
                             int copies, int64_t limit);
  void bus_listen();
  void deliver(const std::string& topic, const std::string& text, int copies);
  std::string peer_id(net::WebSocketPeer* peer) const;
  int64_t setting(const char* name, int64_t fallback) const;

  const Store& store_;
  mutable std::mutex mu_;
  std::map<std::string, Grant> access_;   // access token -> grant
  std::map<std::string, Grant> refresh_;  // refresh token -> grant
  std::map<net::WebSocketPeer*, std::pair<std::weak_ptr<net::WebSocketPeer>, Listener>> peers_;
  std::map<std::string, std::pair<int64_t, int64_t>> sends_;  // device -> (minute, count)

  std::shared_ptr<PgPool> pool_;  // set by start_bus
  std::string instance_;          // this instance's id in the relay's rows
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace quillon::local_backend
