#include "local_backend/relay_hub.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <vector>

#include "crypto/base64.h"
#include "local_backend/account_common.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kPhoneBook = "tether_phone_book.json";
constexpr const char* kChannel = "quillon_relay";
// NOTIFY takes payloads below 8000 bytes: a longer message goes as a row.
constexpr size_t kNotifyPayloadMax = 7000;
// An instance counts as there while it said so within this many seconds.
constexpr int64_t kInstanceAliveSeconds = 10;
constexpr auto kAliveEvery = std::chrono::seconds(2);
constexpr int64_t kMessageRowSeconds = 120;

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
  auto doc = store_.switch_document("relay.json");
  if (!doc || !doc->contains(name) || !(*doc)[name].is_number_integer()) return fallback;
  int64_t v = (*doc)[name].get<int64_t>();
  return v > 0 ? v : fallback;
}

ordered_json RelayHub::issue(const std::string& user, const std::string& device, const std::string& topic) {
  const int64_t lifetime = setting("tokenLifetimeSeconds", kDefaultRelayTokenSeconds);
  Grant g{user, device, topic, now_unix() + lifetime};
  const std::string access = new_secret_hex();
  const std::string refresh = new_secret_hex();
  if (pool_) {
    if (!bus_issue(g, access, refresh)) return nullptr;
  } else {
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
  if (grant.is_null()) return json_error(500, "the relay could not keep its token");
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
  if (pool_) {
    ordered_json m;
    m["topic"] = topic;
    m["event"] = "broadcast";
    m["payload"] =
        ordered_json{{"type", "broadcast"}, {"event", "tether"}, {"payload", {{"from", device}, {"ct", ct}}}};
    m["ref"] = nullptr;
    return bus_send(device, topic, m.dump(), fault("repeatBroadcasts") ? 2 : 1, limit);
  }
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
  if (pool_) {
    auto spent = token.empty() ? std::nullopt : bus_grant(token, "refresh", true);
    if (!spent)
      return net::HttpResponse::json(
          400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
    g = *spent;
  } else {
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
    bool joined = false;
    {
      std::lock_guard l(mu_);
      auto it = peers_.find(peer.get());
      joined = it != peers_.end() && !it->second.second.topic.empty();
      peers_.erase(peer.get());
    }
    if (joined && pool_) bus_left(peer.get());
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
    if (pool_) {
      auto g = bus_grant(token, "access", false);
      return g && g->expiry > now && "realtime:" + g->topic == topic;
    }
    std::lock_guard l(mu_);
    auto it = access_.find(token);
    return it != access_.end() && it->second.expiry > now && "realtime:" + it->second.topic == topic;
  };
  // Whether a token is still live at all.
  auto expired = [&](const std::string& token) {
    if (pool_) {
      auto g = bus_grant(token, "access", false);
      return !g || g->expiry <= now;
    }
    std::lock_guard l(mu_);
    auto it = access_.find(token);
    return it == access_.end() || it->second.expiry <= now;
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
      if (expired(token)) {
        peer->send(ordered_json{{"topic", listening},
                                {"event", "system"},
                                {"payload", {{"status", "error"}, {"message", "access token expired"}}},
                                {"ref", nullptr}}
                       .dump());
        peer->send(ordered_json{{"topic", listening}, {"event", "phx_close"}, {"payload", json::object()}, {"ref", nullptr}}
                       .dump());
        {
          std::lock_guard l(mu_);
          if (auto it = peers_.find(peer.get()); it != peers_.end()) it->second.second = Listener{};
        }
        if (pool_) bus_left(peer.get());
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
    const bool ok = valid(token);
    if (ok) {
      {
        std::lock_guard l(mu_);
        if (auto it = peers_.find(peer.get()); it != peers_.end()) it->second.second = Listener{topic, token};
      }
      if (pool_) bus_joined(peer.get(), topic);
    }
    peer->send(ok ? reply(topic, ref, "ok", json::object())
                  : reply(topic, ref, "error", ordered_json{{"reason", "unauthorized"}}));
    return;
  }
  if (event == "access_token") {
    const std::string token = text_of(payload, "access_token");
    bool ok = valid(token);
    {
      std::lock_guard l(mu_);
      auto it = peers_.find(peer.get());
      ok = ok && it != peers_.end() && it->second.second.topic == topic;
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

// The relay across instances.

RelayHub::~RelayHub() { stop(); }

std::string RelayHub::peer_id(net::WebSocketPeer* peer) const {
  return instance_ + ":" + std::to_string(reinterpret_cast<uintptr_t>(peer));
}

core::Status RelayHub::start_bus(std::shared_ptr<PgPool> pool) {
  pool_ = std::move(pool);
  instance_ = new_uuid_v4();
  auto alive = pool_->exec(
      "INSERT INTO relay_instances (instance, alive_at) VALUES ($1, $2::bigint) "
      "ON CONFLICT (instance) DO UPDATE SET alive_at = EXCLUDED.alive_at",
      {instance_, std::to_string(now_unix())});
  if (!alive) return std::move(alive).take_error();
  // Instances that died without a word leave their rows: they go once long
  // silent.
  const std::string gone = std::to_string(now_unix() - 3600);
  (void)pool_->exec("DELETE FROM relay_instances WHERE alive_at < $1::bigint", {gone});
  (void)pool_->exec("DELETE FROM relay_listeners WHERE instance NOT IN (SELECT instance FROM relay_instances)");
  auto conn = pool_->connect_dedicated();
  if (!conn) return std::move(conn).take_error();
  PGresult* r = PQexec(*conn, (std::string("LISTEN ") + kChannel).c_str());
  const bool listening = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!listening) {
    std::string why = PQerrorMessage(*conn);
    PQfinish(*conn);
    return core::err("the relay cannot listen: " + why);
  }
  PQfinish(*conn);
  // The listener keeps a connection of its own; the first one proved it can.
  std::promise<void> ready;
  auto started = ready.get_future();
  listener_ = std::thread([this, &ready] {
    bool told = false;
    auto tell = [&] {
      if (!told) ready.set_value();
      told = true;
    };
    while (!stopping_) {
      auto c = pool_->connect_dedicated();
      if (!c) {
        tell();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      PQclear(PQexec(*c, (std::string("LISTEN ") + kChannel).c_str()));
      tell();
      auto next_alive = std::chrono::steady_clock::now();
      while (!stopping_ && PQstatus(*c) == CONNECTION_OK) {
        if (std::chrono::steady_clock::now() >= next_alive) {
          (void)pool_->exec("UPDATE relay_instances SET alive_at = $2::bigint WHERE instance = $1",
                            {instance_, std::to_string(now_unix())});
          next_alive = std::chrono::steady_clock::now() + kAliveEvery;
        }
        pollfd p{PQsocket(*c), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && !PQconsumeInput(*c)) break;
        while (PGnotify* n = PQnotifies(*c)) {
          std::string payload = n->extra ? n->extra : "";
          PQfreemem(n);
          if (payload.starts_with("#")) {
            auto row = pool_->exec("SELECT body FROM relay_messages WHERE id = $1::bigint", {payload.substr(1)});
            if (!row || row->rows() == 0) continue;
            payload = row->text(0, 0);
          }
          json m = json::parse(payload, nullptr, false);
          if (!m.is_object()) continue;
          deliver(text_of(m, "topic"), text_of(m, "text"), m.value("copies", 1));
        }
      }
      PQfinish(*c);
    }
  });
  started.wait();
  return core::ok_status();
}

void RelayHub::stop() {
  stopping_ = true;
  if (listener_.joinable()) listener_.join();
  if (pool_ && !instance_.empty()) {
    (void)pool_->exec("DELETE FROM relay_listeners WHERE instance = $1", {instance_});
    (void)pool_->exec("DELETE FROM relay_instances WHERE instance = $1", {instance_});
    instance_.clear();
  }
}

core::Status RelayHub::bus_issue(const Grant& g, const std::string& access, const std::string& refresh) {
  return pool_->transaction([&](PgLease& db) -> core::Status {
    for (const auto& [token, kind] : {std::pair{access, "access"}, std::pair{refresh, "refresh"}}) {
      auto r = db.exec(
          "INSERT INTO relay_grants (token, kind, user_id, device, topic, expiry) "
          "VALUES ($1, $2, $3, $4, $5, $6::bigint)",
          {token, kind, g.user, g.device, g.topic, std::to_string(g.expiry)});
      if (!r) return std::move(r).take_error();
    }
    // Spent and long expired grants go.
    (void)db.exec("DELETE FROM relay_grants WHERE expiry < $1::bigint", {std::to_string(now_unix() - 86400)});
    return core::ok_status();
  });
}

std::optional<RelayHub::Grant> RelayHub::bus_grant(const std::string& token, const char* kind, bool spend) {
  // A refresh token is spent by the one statement that deletes it: two
  // instances cannot both renew with it.
  auto r = pool_->exec(spend ? "DELETE FROM relay_grants WHERE token = $1 AND kind = $2 "
                               "RETURNING user_id, device, topic, expiry::text"
                             : "SELECT user_id, device, topic, expiry::text FROM relay_grants "
                               "WHERE token = $1 AND kind = $2",
                       {token, kind});
  if (!r || r->rows() == 0) return std::nullopt;
  return Grant{r->text(0, 0), r->text(0, 1), r->text(0, 2), r->integer(0, 3)};
}

void RelayHub::bus_joined(net::WebSocketPeer* peer, const std::string& topic) {
  (void)pool_->exec(
      "INSERT INTO relay_listeners (peer, instance, topic) VALUES ($1, $2, $3) "
      "ON CONFLICT (peer) DO UPDATE SET topic = EXCLUDED.topic",
      {peer_id(peer), instance_, topic});
}

void RelayHub::bus_left(net::WebSocketPeer* peer) {
  (void)pool_->exec("DELETE FROM relay_listeners WHERE peer = $1", {peer_id(peer)});
}

net::HttpResponse RelayHub::bus_send(const std::string& device, const std::string& topic, const std::string& text,
                                     int copies, int64_t limit) {
  const int64_t now = now_unix();
  auto count = pool_->exec(
      "INSERT INTO relay_sends (device, minute, count) VALUES ($1, $2::bigint, 1) "
      "ON CONFLICT (device) DO UPDATE SET count = CASE WHEN relay_sends.minute = EXCLUDED.minute "
      "THEN relay_sends.count + 1 ELSE 1 END, minute = EXCLUDED.minute RETURNING count::text",
      {device, std::to_string(now / 60)});
  if (!count) return json_error(500, count.error());
  if (count->integer(0, 0) > limit) return refuse(429, "rate limited", "RATE_LIMITED");
  auto listening = pool_->exec(
      "SELECT count(*)::text FROM relay_listeners l JOIN relay_instances i USING (instance) "
      "WHERE l.topic = $1 AND i.alive_at > $2::bigint",
      {topic, std::to_string(now - kInstanceAliveSeconds)});
  if (!listening) return json_error(500, listening.error());
  if (listening->integer(0, 0) == 0) return refuse(404, "peer offline", "PEER_OFFLINE");
  const std::string payload = json{{"topic", topic}, {"text", text}, {"copies", copies}}.dump();
  // The row and its notify land together: an instance told of the id finds it.
  auto st = pool_->transaction([&](PgLease& db) -> core::Status {
    std::string note = payload;
    if (payload.size() > kNotifyPayloadMax) {
      (void)db.exec("DELETE FROM relay_messages WHERE created_at < $1::bigint",
                    {std::to_string(now - kMessageRowSeconds)});
      auto row = db.exec("INSERT INTO relay_messages (body, created_at) VALUES ($1, $2::bigint) RETURNING id::text",
                         {payload, std::to_string(now)});
      if (!row) return std::move(row).take_error();
      note = "#" + row->text(0, 0);
    }
    auto n = db.exec("SELECT pg_notify($1, $2)", {kChannel, note});
    if (!n) return std::move(n).take_error();
    return core::ok_status();
  });
  if (!st) return json_error(500, st.error());
  return net::HttpResponse::json(200, R"({"success":true})");
}

void RelayHub::deliver(const std::string& topic, const std::string& text, int copies) {
  std::vector<std::shared_ptr<net::WebSocketPeer>> listeners;
  {
    std::lock_guard l(mu_);
    for (auto& [raw, entry] : peers_)
      if (entry.second.topic == topic)
        if (auto p = entry.first.lock()) listeners.push_back(p);
  }
  for (auto& p : listeners)
    for (int i = 0; i < copies; ++i) p->send(text);
}

}  // namespace quillon::local_backend
