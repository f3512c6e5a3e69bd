// The phone book of tether, the "tether" function: per account, the devices
// that announced themselves, kept in tether_phone_book.json:
//   {"accounts": {"<user id>": [{"device_fingerprint", "label", "pubkey",
//     "os", "announced_at", "announcedUnix", "device_key"?, "key_cert"?,
//     "cert_at"?}]}}
// in the order the devices first announced. An entry not announced again
// for 600 s drops out.
//
//   announce  {session_token, device_fingerprint, action, lan_pubkey,
//             lan_label, os, device_key?, key_cert?, cert_at?}: stores the
//             caller's entry, answers {success, peers, heartbeat_secs} with
//             the account's other devices
//   withdraw  removes the caller's entry: {success}
//   peers     {success, peers, heartbeat_secs}
//   other     400 {success: false, message}
// The session travels as the body's session_token (401 INVALID_SESSION when
// unknown); a device session's fingerprint must be the body's
// device_fingerprint (403 DEVICE_MISMATCH), so one device cannot speak for
// another. A peer carries the eight keys of the phone book, absent values
// null.
#include <fmt/chrono.h>

#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

constexpr const char* kFile = "tether_phone_book.json";
constexpr int64_t kEntryLifetimeSeconds = 600;
constexpr uint64_t kHeartbeatSeconds = 300;

using nlohmann::json;
using nlohmann::ordered_json;

std::string rfc3339_at(int64_t unix_seconds) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", std::chrono::sys_seconds{std::chrono::seconds{unix_seconds}});
}

net::HttpResponse bad_request(std::string_view why) {
  return net::HttpResponse::json(400, ordered_json{{"success", false}, {"message", why}}.dump());
}

bool live_entry(const json& e, int64_t now) {
  return e.is_object() && e.value("announcedUnix", int64_t{0}) + kEntryLifetimeSeconds > now;
}

ordered_json peer_of(const json& e) {
  auto field = [&](const char* k) { return e.contains(k) ? ordered_json(e[k]) : ordered_json(nullptr); };
  return ordered_json{{"device_fingerprint", field("device_fingerprint")},
                      {"label", field("label")},
                      {"pubkey", field("pubkey")},
                      {"os", field("os")},
                      {"announced_at", field("announced_at")},
                      {"device_key", field("device_key")},
                      {"key_cert", field("key_cert")},
                      {"cert_at", field("cert_at")}};
}

net::HttpResponse peers_answer(const json& entries, const std::string& caller, int64_t now) {
  ordered_json peers = ordered_json::array();
  for (const auto& e : entries)
    if (live_entry(e, now) && e.value("device_fingerprint", std::string()) != caller) peers.push_back(peer_of(e));
  return net::HttpResponse::json(
      200, ordered_json{{"success", true}, {"peers", peers}, {"heartbeat_secs", kHeartbeatSeconds}}.dump());
}

// The announce's entry, or why the body is refused.
core::Result<json> entry_of(const json& body, int64_t now) {
  json e = json::object();
  for (const char* k : {"device_fingerprint", "lan_pubkey", "lan_label", "os"})
    if (!body.contains(k) || !body[k].is_string()) return core::err(std::string("missing ") + k);
  e["device_fingerprint"] = body["device_fingerprint"];
  e["label"] = body["lan_label"];
  e["pubkey"] = body["lan_pubkey"];
  e["os"] = body["os"];
  e["announced_at"] = rfc3339_at(now);
  e["announcedUnix"] = now;
  for (const char* k : {"device_key", "key_cert"}) {
    if (!body.contains(k)) continue;
    if (!body[k].is_string()) return core::err(std::string("invalid ") + k);
    e[k] = body[k];
  }
  if (body.contains("cert_at")) {
    if (!body["cert_at"].is_number_unsigned()) return core::err("invalid cert_at");
    e["cert_at"] = body["cert_at"];
  }
  return e;
}

net::HttpResponse tether(const FunctionCall& call) {
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto session = call.store.find_live_session(body_string(call.body, "session_token"));
  if (!session) return json_error(500, session.error());
  if (!*session) return refuse(401, "Invalid session", "INVALID_SESSION");
  const std::string device = body_string(call.body, "device_fingerprint");
  if (device.empty()) return bad_request("missing device_fingerprint");
  if (!(*session)->device_fingerprint.empty() && (*session)->device_fingerprint != device)
    return refuse(403, "Device does not match the session", "DEVICE_MISMATCH");
  if (call.action != "announce" && call.action != "withdraw" && call.action != "peers")
    return bad_request("Unknown action: " + call.action);

  auto doc = call.store.document(kFile);
  if (!doc) return json_error(500, doc.error());
  json accounts = doc->value("accounts", json::object());
  if (!accounts.is_object()) return json_error(500, std::string(kFile) + " is not readable");
  const std::string& user = (*session)->user_id;
  json entries = accounts.value(user, json::array());
  if (!entries.is_array()) return json_error(500, std::string(kFile) + " is not readable");
  const int64_t now = now_unix();
  if (call.action == "peers") return peers_answer(entries, device, now);

  json kept = json::array();
  bool placed = false;
  json fresh;
  if (call.action == "announce") {
    auto e = entry_of(call.body, now);
    if (!e) return bad_request(e.error());
    fresh = std::move(*e);
  }
  for (const auto& e : entries) {
    if (!live_entry(e, now)) continue;
    if (e.value("device_fingerprint", std::string()) == device) {
      if (call.action == "announce" && !placed) {
        kept.push_back(fresh);
        placed = true;
      }
      continue;
    }
    kept.push_back(e);
  }
  if (call.action == "announce" && !placed) kept.push_back(fresh);
  accounts[user] = kept;
  ordered_json out;
  out["accounts"] = accounts;
  if (auto st = call.store.put_document(kFile, out); !st) return json_error(500, st.error());
  if (call.action == "withdraw") return net::HttpResponse::json(200, R"({"success":true})");
  return peers_answer(kept, device, now);
}

}  // namespace

void register_tether_functions(FunctionRegistry& registry) { registry["tether"] = Function{false, tether}; }

}  // namespace quillon::local_backend
