#include "tether/relay/relay_session.h"

#include <nlohmann/json.hpp>

#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "net/backend_config.h"
#include "net/http_client.h"
#include "net/http_client_proxy.h"
#include "tether/api/phone_book.h"

namespace quillon::tether {

namespace {

// Reads the required string and unsigned members; the reason when one is
// missing or of another kind.
core::Result<std::string> text_member(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return core::err(std::string("missing field `") + key + "`");
  if (!it->is_string()) return core::err(std::string("invalid type for `") + key + "`, expected a string");
  return it->get<std::string>();
}

core::Result<uint64_t> seconds_member(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return core::err(std::string("missing field `") + key + "`");
  if (!it->is_number_unsigned()) return core::err(std::string("invalid type for `") + key + "`, expected u64");
  return it->get<uint64_t>();
}

core::Result<nlohmann::json> object_of(std::string_view body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded()) return core::err("expected a JSON value");
  if (!j.is_object()) return core::err("expected an object");
  return j;
}

}  // namespace

void RelaySessionCache::store(std::string access_token, std::string refresh_token, uint64_t expires_in,
                              std::string topic, int64_t now_unix) {
  std::lock_guard g(mu_);
  session_ = RelaySession{std::move(access_token), std::move(refresh_token), std::move(topic),
                          now_unix + static_cast<int64_t>(expires_in)};
}

std::optional<RelaySession> RelaySessionCache::get() const {
  std::lock_guard g(mu_);
  return session_;
}

void RelaySessionCache::clear() {
  std::lock_guard g(mu_);
  session_.reset();
}

bool RelaySessionCache::renewal_due(int64_t now_unix) const {
  std::lock_guard g(mu_);
  return session_ && session_->expiry - now_unix <= kRenewBeforeSeconds;
}

RelaySessionChoice relay_session_choice(const std::optional<RelaySession>& cached, int64_t now_unix) {
  if (!cached) return RelaySessionChoice::Subscribe;
  return cached->expiry - now_unix > kRenewBeforeSeconds ? RelaySessionChoice::UseCached
                                                          : RelaySessionChoice::Refresh;
}

std::string relay_request_body(std::string_view session_token, std::string_view device_fingerprint,
                               std::string_view action, const std::optional<std::string>& to,
                               const std::optional<std::string>& ct) {
  nlohmann::ordered_json body;
  body["session_token"] = session_token;
  body["device_fingerprint"] = device_fingerprint;
  body["action"] = action;
  if (to) body["to"] = *to;
  if (ct) body["ct"] = *ct;
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

core::Result<RelayReply> tether_relay_session_request(std::string_view action, const std::optional<std::string>& to,
                                                      const std::optional<std::string>& ct) {
  auto token = auth::session_token_current();
  if (!token) return core::err(kInvalidSession);
  const std::string fingerprint = auth::device_fingerprint();
  auto client = net::http_client_with_proxy("[Tether]");
  if (!client) return core::err("network: " + client.error());
  const auto& cfg = net::backend_config();
  net::ClientRequest req;
  req.method = "POST";
  req.url = net::backend_function_url(kRelayFunction);
  req.headers = {{"apikey", cfg.anon_key},
                 {"Authorization", "Bearer " + cfg.anon_key},
                 {"Content-Type", "application/json"}};
  req.body = relay_request_body(*token, fingerprint, action, to, ct);
  req.timeout = kRelayRequestTimeout;
  auto res = (*client)->send(req);
  if (!res) return core::err("network: " + res.error());
  return RelayReply{res->status, std::move(res->body)};
}

core::Result<RelaySessionBody> relay_session_body_parse(int status, std::string_view body) {
  if (auto st = tether_api_error(status, body); !st) return core::err(st.error());
  auto j = object_of(body);
  if (!j) return core::err("malformed response: " + j.error());
  RelaySessionBody out;
  auto access = text_member(*j, "access_token");
  auto refresh = text_member(*j, "refresh_token");
  auto expires = seconds_member(*j, "expires_in");
  auto topic = text_member(*j, "topic");
  if (!access) return core::err("malformed response: " + access.error());
  if (!refresh) return core::err("malformed response: " + refresh.error());
  if (!expires) return core::err("malformed response: " + expires.error());
  if (!topic) return core::err("malformed response: " + topic.error());
  return RelaySessionBody{*access, *refresh, *expires, *topic};
}

core::Result<RelaySessionBody> tether_relay_subscribe(RelaySessionCache& cache, int64_t now_unix) {
  auto reply = tether_relay_session_request("subscribe", std::nullopt, std::nullopt);
  if (!reply) return core::err(reply.error());
  auto body = relay_session_body_parse(reply->status, reply->body);
  if (!body) return body;
  cache.store(body->access_token, body->refresh_token, body->expires_in, body->topic, now_unix);
  return body;
}

core::Result<std::string> tether_relay_refresh_token(RelaySessionCache& cache, int64_t now_unix) {
  auto cached = cache.get();
  if (!cached) return core::err("no session");
  auto client = net::http_client_with_proxy("[Tether]");
  if (!client) return core::err("refresh: " + client.error());
  const auto& cfg = net::backend_config();
  net::ClientRequest req;
  req.method = "POST";
  req.url = cfg.url + "/auth/v1/token?grant_type=refresh_token";
  req.headers = {{"apikey", cfg.anon_key}, {"Content-Type", "application/json"}};
  req.body = nlohmann::json{{"refresh_token", cached->refresh_token}}.dump();
  req.timeout = kRelayRequestTimeout;
  auto res = (*client)->send(req);
  if (!res) return core::err("refresh: " + res.error());
  if (res->status < 200 || res->status > 299) return core::err("refresh: HTTP " + std::to_string(res->status));
  auto j = object_of(res->body);
  if (!j) return core::err("refresh: " + j.error());
  auto access = text_member(*j, "access_token");
  auto refresh = text_member(*j, "refresh_token");
  auto expires = seconds_member(*j, "expires_in");
  if (!access) return core::err("refresh: " + access.error());
  if (!refresh) return core::err("refresh: " + refresh.error());
  if (!expires) return core::err("refresh: " + expires.error());
  cache.store(*access, *refresh, *expires, cached->topic, now_unix);
  return *access;
}

}  // namespace quillon::tether
