#include "local_backend/relay_hub.h"

#include <vector>

#include "crypto/base64.h"
#include "local_backend/account_common.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kPhoneBook = "tether_phone_book.json";

std::string topic_of(const std::string& user, const std::string& device) {
  return "tether:" + sha256_hex(user + "\n" + device).substr(0, 32);
}

// The devices of the account that announced themselves in the phone book.
std::set<std::string> account_devices(const Store& store, const std::string& user) {
  std::set<std::string> out;
  auto doc = store.document(kPhoneBook);
  if (!doc) return out;
  auto accounts = doc->value("accounts", json::object());
  if (!accounts.is_object() || !accounts.contains(user) || !accounts[user].is_array()) return out;
  for (const auto& e : accounts[user])
    if (e.is_object() && e.contains("device_fingerprint") && e["device_fingerprint"].is_string())
      out.insert(e["device_fingerprint"].get<std::string>());
  return out;
}

std::string reply(const std::string& topic, const std::string& ref, const std::string& status,
                  const ordered_json& response) {
  ordered_json m;
  m["topic"] = topic;
  m["event"] = "phx_reply";
  m["payload"] = ordered_json{{"status", status}, {"response", response}};
  m["ref"] = ref;
  return m.dump();
}

std::string text_of(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool RelayHub::fault(const char* name) const {
  json f = store_.faults();
  if (!f.is_object() || !f.contains("realtime") || !f["realtime"].is_object()) return false;
  return f["realtime"].value(name, false);
}

int64_t RelayHub::setting(const char* name, int64_t fallback) const {
  auto doc = store_.document("relay.json");
  if (!doc || !doc->contains(name) || !(*doc)[name].is_number_integer()) return fallback;
  int64_t v = (*doc)[name].get<int64_t>();
  return v > 0 ? v : fallback;
}

ordered_json RelayHub::issue(const std::string& user, const std::string& device, const std::string& topic) {
  const int64_t lifetime = setting("tokenLifetimeSeconds", kDefaultRelayTokenSeconds);
  Grant g{user, device, topic, now_unix() + lifetime};
  const std::string access = new_secret_hex();
  const std::string refresh = new_secret_hex();
  {
    std::lock_guard l(mu_);
    access_[access] = g;
    refresh_[refresh] = g;
  }
  ordered_json out;
  out["access_token"] = access;
  out["refresh_token"] = refresh;
  out["expires_in"] = lifetime;
  return out;
}

net::HttpResponse RelayHub::subscribe(const std::string& user, const std::string& device) {
  const std::string topic = topic_of(user, device);
  ordered_json grant = issue(user, device, topic);
  ordered_json out;
  out["success"] = true;
  out["access_token"] = grant["access_token"];
  out["refresh_token"] = grant["refresh_token"];
  out["expires_in"] = grant["expires_in"];
  out["topic"] = topic;
  return net::HttpResponse::json(200, out.dump());
}

net::HttpResponse RelayHub::send(const FunctionCall& call, const std::string& user, const std::string& device) {
  const std::string to = body_string(call.body, "to");
  const std::string ct = body_string(call.body, "ct");
  if (to.empty() || ct.empty()) return refuse(400, "to and ct are required", "BAD_REQUEST");
  // Only between announced devices of one account, never to itself.
  auto devices = account_devices(call.store, user);
  if (to == device || !devices.count(to) || !devices.count(device))
    return refuse(403, "not a device of this account", "NOT_PAIRED");
  auto sealed = crypto::base64_decode(ct);
  if (!sealed) return refuse(400, "ct is not base64", "BAD_REQUEST");
  if (sealed->size() > kRelaySealedMax) return refuse(413, "message too large", "TOO_LARGE");
  const int64_t limit = setting("ratePerMinute", kDefaultRelayRatePerMinute);
  const std::string topic = "realtime:" + topic_of(user, to);
  std::vector<std::shared_ptr<net::WebSocketPeer>> listeners;
  {
    std::lock_guard l(mu_);
    auto& [minute, count] = sends_[device];
    const int64_t now_minute = now_unix() / 60;
    if (minute != now_minute) {
      minute = now_minute;
      count = 0;
    }
    if (++count > limit) return refuse(429, "rate limited", "RATE_LIMITED");
    for (auto& [raw, entry] : peers_)
      if (entry.second.topic == topic)
        if (auto p = entry.first.lock()) listeners.push_back(p);
  }
  if (listeners.empty()) return refuse(404, "peer offline", "PEER_OFFLINE");
  ordered_json m;
  m["topic"] = topic;
  m["event"] = "broadcast";
  m["payload"] = ordered_json{{"type", "broadcast"}, {"event", "tether"}, {"payload", {{"from", device}, {"ct", ct}}}};
  m["ref"] = nullptr;
  const std::string text = m.dump();
  const int copies = fault("repeatBroadcasts") ? 2 : 1;
  for (auto& p : listeners)
    for (int i = 0; i < copies; ++i) p->send(text);
  return net::HttpResponse::json(200, R"({"success":true})");
}

net::HttpResponse RelayHub::relay_function(const FunctionCall& call) {
  auto session = call.store.find_live_session(body_string(call.body, "session_token"));
  if (!session) return json_error(500, session.error());
  if (!*session) return refuse(401, "Invalid session", "INVALID_SESSION");
  const std::string device = body_string(call.body, "device_fingerprint");
  if (device.empty()) return refuse(400, "missing device_fingerprint", "BAD_REQUEST");
  if (!(*session)->device_fingerprint.empty() && (*session)->device_fingerprint != device)
    return refuse(403, "Device does not match the session", "DEVICE_MISMATCH");
  if (call.action == "subscribe") return subscribe((*session)->user_id, device);
  if (call.action == "send") return send(call, (*session)->user_id, device);
  return refuse(400, "Unknown action: " + call.action, "BAD_REQUEST");
}

net::HttpResponse RelayHub::refresh_grant(const net::HttpRequest& req) {
  json body = json::parse(req.body, nullptr, false);
  const std::string token = body.is_object() ? text_of(body, "refresh_token") : std::string();
  Grant g;
  {
    std::lock_guard l(mu_);
    auto it = refresh_.find(token);
    if (token.empty() || it == refresh_.end())
      return net::HttpResponse::json(
          400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
    g = it->second;
    refresh_.erase(it);  // a refresh token is used once
  }
  return net::HttpResponse::json(200, issue(g.user, g.device, g.topic).dump());
}

net::WebSocketHandlers RelayHub::websocket() {
  net::WebSocketHandlers h;
  h.on_open = [this](std::shared_ptr<net::WebSocketPeer> peer) {
    std::lock_guard l(mu_);
    peers_[peer.get()] = {peer, Listener{}};
  };
  h.on_message = [this](const std::shared_ptr<net::WebSocketPeer>& peer, const std::string& text) {
    on_message(peer, text);
  };
  h.on_close = [this](const std::shared_ptr<net::WebSocketPeer>& peer) {
    std::lock_guard l(mu_);
    peers_.erase(peer.get());
  };
  return h;
}

void RelayHub::on_message(const std::shared_ptr<net::WebSocketPeer>& peer, const std::string& text) {
  if (fault("closeSockets")) {
    peer->close();
    return;
  }
  json m = json::parse(text, nullptr, false);
  if (!m.is_object()) return;
  const std::string topic = text_of(m, "topic");
  const std::string event = text_of(m, "event");
  const std::string ref = text_of(m, "ref");
  const json payload = m.contains("payload") && m["payload"].is_object() ? m["payload"] : json::object();
  const int64_t now = now_unix();

  // Whether a token is live for this topic.
  auto valid = [&](const std::string& token) {
    auto it = access_.find(token);
    return it != access_.end() && it->second.expiry > now && "realtime:" + it->second.topic == topic;
  };

  if (event == "heartbeat" && topic == "phoenix") {
    std::string listening, token;
    {
      std::lock_guard l(mu_);
      auto it = peers_.find(peer.get());
      if (it != peers_.end()) {
        listening = it->second.second.topic;
        token = it->second.second.access_token;
      }
    }
    if (!listening.empty()) {
      bool expired = false;
      {
        std::lock_guard l(mu_);
        auto it = access_.find(token);
        expired = it == access_.end() || it->second.expiry <= now;
      }
      if (expired) {
        peer->send(ordered_json{{"topic", listening},
                                {"event", "system"},
                                {"payload", {{"status", "error"}, {"message", "access token expired"}}},
                                {"ref", nullptr}}
                       .dump());
        peer->send(ordered_json{{"topic", listening}, {"event", "phx_close"}, {"payload", json::object()}, {"ref", nullptr}}
                       .dump());
        std::lock_guard l(mu_);
        if (auto it = peers_.find(peer.get()); it != peers_.end()) it->second.second = Listener{};
        return;
      }
    }
    if (!fault("withholdHeartbeats")) peer->send(reply("phoenix", ref, "ok", json::object()));
    return;
  }
  if (event == "phx_join") {
    const std::string token = text_of(payload, "access_token");
    if (fault("refuseJoins")) {
      peer->send(reply(topic, ref, "error", json::object()));
      return;
    }
    bool ok = false;
    {
      std::lock_guard l(mu_);
      ok = valid(token);
      if (ok)
        if (auto it = peers_.find(peer.get()); it != peers_.end()) it->second.second = Listener{topic, token};
    }
    peer->send(ok ? reply(topic, ref, "ok", json::object())
                  : reply(topic, ref, "error", ordered_json{{"reason", "unauthorized"}}));
    return;
  }
  if (event == "access_token") {
    const std::string token = text_of(payload, "access_token");
    bool ok = false;
    {
      std::lock_guard l(mu_);
      auto it = peers_.find(peer.get());
      ok = it != peers_.end() && it->second.second.topic == topic && valid(token);
      if (ok) it->second.second.access_token = token;
    }
    if (ok) {
      peer->send(reply(topic, ref, "ok", json::object()));
    } else {
      peer->send(ordered_json{{"topic", topic},
                              {"event", "system"},
                              {"payload", {{"status", "error"}, {"message", "invalid access token"}}},
                              {"ref", nullptr}}
                     .dump());
    }
  }
}

}  // namespace quillon::local_backend
