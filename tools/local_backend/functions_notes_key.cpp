// The notes-key function: one zcrypt key per account and the account's
// rollout gates.
//
//   notes-key {session_token, device_fingerprint, action, ...}
//     get_or_create  200 {success: true, key_id: "nk:<uuid>", notes_key: <32 bytes, base64>}
//                    the account's key, made on first request and kept in
//                    notes_keys.json: {"keys": {"<user id>": {"keyId", "key"}}}
//     report         200 {success: true, seal_gate_open, zc_gate_open, blocking_devices}
//                    from gates.json, read at each request:
//                    {"<e-mail>": {seal_gate_open?, zc_gate_open?, blocking_devices?}}
//                    (missing: false, false, 0)
//     other          400 {success: false, message}
//   An unknown session token: 401 {success: false, error_code: "INVALID_SESSION"}.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

constexpr const char* kKeysFile = "notes_keys.json";
constexpr const char* kGatesFile = "gates.json";

std::string base64_of(const unsigned char* data, size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<size_t>(len));
  return out;
}

net::HttpResponse get_or_create(const FunctionCall& call, const Session& session) {
  auto doc = call.store.document(kKeysFile);
  if (!doc) return json_error(500, doc.error());
  nlohmann::json keys = doc->value("keys", nlohmann::json::object());
  if (!keys.is_object()) return json_error(500, std::string(kKeysFile) + " is not readable");
  auto it = keys.find(session.user_id);
  if (it == keys.end()) {
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1) return json_error(500, "no random bytes");
    keys[session.user_id] = {{"keyId", "nk:" + new_uuid_v4()}, {"key", base64_of(raw, sizeof raw)}};
    OPENSSL_cleanse(raw, sizeof raw);
    nlohmann::ordered_json out;
    out["keys"] = keys;
    if (auto st = call.store.put_document(kKeysFile, out); !st) return json_error(500, st.error());
    it = keys.find(session.user_id);
  }
  const auto& entry = *it;
  if (!entry.is_object() || !entry.value("keyId", nlohmann::json()).is_string() ||
      !entry.value("key", nlohmann::json()).is_string())
    return json_error(500, std::string(kKeysFile) + " is not readable");
  return net::HttpResponse::json(200, nlohmann::ordered_json{{"success", true},
                                                             {"key_id", entry["keyId"]},
                                                             {"notes_key", entry["key"]}}
                                          .dump());
}

net::HttpResponse report(const FunctionCall& call, const Session& session) {
  auto gates = call.store.switch_document(kGatesFile);
  if (!gates) return json_error(500, gates.error());
  std::string email;
  if (auto users = call.store.users())
    for (const auto& u : *users)
      if (u.id == session.user_id) email = u.email;
  bool seal = false, zc = false;
  uint64_t blocking = 0;
  if (auto it = gates->find(normalize_email(email)); it != gates->end() && it->is_object()) {
    if (auto v = it->find("seal_gate_open"); v != it->end() && v->is_boolean()) seal = v->get<bool>();
    if (auto v = it->find("zc_gate_open"); v != it->end() && v->is_boolean()) zc = v->get<bool>();
    if (auto v = it->find("blocking_devices"); v != it->end() && v->is_number_unsigned()) blocking = v->get<uint64_t>();
  }
  return net::HttpResponse::json(200, nlohmann::ordered_json{{"success", true},
                                                             {"seal_gate_open", seal},
                                                             {"zc_gate_open", zc},
                                                             {"blocking_devices", blocking}}
                                          .dump());
}

net::HttpResponse notes_key(const FunctionCall& call) {
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto session = call.store.find_live_session(body_string(call.body, "session_token"));
  if (!session) return json_error(500, session.error());
  if (!*session) return refuse(401, "Invalid session", "INVALID_SESSION");
  if (call.action == "get_or_create") return get_or_create(call, **session);
  if (call.action == "report") return report(call, **session);
  return net::HttpResponse::json(
      400, nlohmann::ordered_json{{"success", false}, {"message", "Unknown action: " + call.action}}.dump());
}

}  // namespace

void register_notes_key_functions(FunctionRegistry& registry) { registry["notes-key"] = Function{false, notes_key}; }

}  // namespace quillon::local_backend
