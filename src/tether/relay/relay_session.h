// The relay's HTTP side: the backend function "tether-relay" (actions
// "subscribe", which hands this device a listening session, and "send"), the
// cached listening session (access token, refresh token, topic, expiry in
// unix seconds; never written to disk) and its renewal through the refresh
// grant of /auth/v1/token.
//
// A session whose expiry lies 300 s or less ahead is due for renewal. No
// failure is logged here; the relay client logs and retries. Tokens never
// reach a log line. Any thread; the cache's lock is held only to copy or
// replace the value.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::tether {

inline constexpr std::chrono::seconds kRelayRequestTimeout{15};
inline constexpr int64_t kRenewBeforeSeconds = 300;
inline constexpr const char* kRelayFunction = "tether-relay";

struct RelaySession {
  std::string access_token;
  std::string refresh_token;
  std::string topic;   // without the "realtime:" prefix
  int64_t expiry = 0;  // unix seconds
};

// The answer of "subscribe": all four keys required.
struct RelaySessionBody {
  std::string access_token;
  std::string refresh_token;
  uint64_t expires_in = 0;
  std::string topic;
};

class RelaySessionCache {
 public:
  void store(std::string access_token, std::string refresh_token, uint64_t expires_in, std::string topic,
             int64_t now_unix);
  std::optional<RelaySession> get() const;
  void clear();
  // A session is cached and its expiry lies kRenewBeforeSeconds or less ahead.
  bool renewal_due(int64_t now_unix) const;

 private:
  mutable std::mutex mu_;
  std::optional<RelaySession> session_;
};

// How a connection attempt gets its session.
enum class RelaySessionChoice : uint8_t { UseCached, Refresh, Subscribe };
RelaySessionChoice relay_session_choice(const std::optional<RelaySession>& cached, int64_t now_unix);

// The request body: session_token, device_fingerprint, action, then `to`
// and `ct` only when given.
std::string relay_request_body(std::string_view session_token, std::string_view device_fingerprint,
                               std::string_view action, const std::optional<std::string>& to,
                               const std::optional<std::string>& ct);

struct RelayReply {
  int status = 0;
  std::string body;
};
// Posts one "tether-relay" request; "invalid session" without a signed-in
// session (nothing sent), "network: <cause>" when it does not complete.
core::Result<RelayReply> tether_relay_session_request(std::string_view action, const std::optional<std::string>& to,
                                                      const std::optional<std::string>& ct);

// "subscribe": classified by the phone book's answer check, then read;
// "malformed response: <why>" when a key is missing or of the wrong kind.
core::Result<RelaySessionBody> relay_session_body_parse(int status, std::string_view body);
core::Result<RelaySessionBody> tether_relay_subscribe(RelaySessionCache& cache, int64_t now_unix);
// The refresh grant: "no session" (no request made), "refresh: <cause>",
// "refresh: HTTP <status>"; stores the renewed session with the cached topic
// and answers the new access token.
core::Result<std::string> tether_relay_refresh_token(RelaySessionCache& cache, int64_t now_unix);

}  // namespace quillon::tether
