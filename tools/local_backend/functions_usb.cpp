// USB sign-in keys. The backend keeps only each key's hash (the lower-case
// hex SHA-256 of the secret written onto the stick), in usb_keys.json:
//   {"keys": [{"id", "userId", "keyHash", "label", "createdAt", "lastUsedAt"}]}
//
//   auth-usb-manage {session_token, device_fingerprint, action, key_hash?, label?, key_id?}
//                   enroll  key_hash (64 hex digits), label; at most kMaxKeys per account
//                           200 {success: true, key: {id, label, created_at, last_used_at}}
//                   list    200 {success: true, keys: [...]}
//                   revoke  key_id; 404 for a key the account does not have
//                   An unknown token: 401 {success: false, error_code: "INVALID_SESSION"}.
//   auth-usb-login  {usb_key, device_fingerprint, device_name}
//                   Redeems the key by its hash and records last_used_at, then
//                   opens a device session as auth-login's does.
//                   401 {success: false, error_code: "INVALID_KEY"} for an unknown key.
#include <algorithm>

#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

constexpr const char* kFile = "usb_keys.json";
constexpr size_t kMaxKeys = 10;

struct UsbKey {
  std::string id, user_id, key_hash, label, created_at;
  std::optional<std::string> last_used_at;
};

bool text(const nlohmann::json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

core::Result<std::vector<UsbKey>> read_keys(const Store& store) {
  auto j = store.document(kFile);
  if (!j) return std::move(j).take_error();
  std::vector<UsbKey> out;
  auto keys = j->find("keys");
  if (keys == j->end()) return out;
  const core::Error unreadable = core::err(std::string(kFile) + " is not readable");
  if (!keys->is_array()) return unreadable;
  for (const auto& k : *keys) {
    UsbKey one;
    if (!k.is_object() || !text(k, "id", one.id) || !text(k, "userId", one.user_id) ||
        !text(k, "keyHash", one.key_hash) || !text(k, "label", one.label) || !text(k, "createdAt", one.created_at))
      return unreadable;
    if (auto used = k.find("lastUsedAt"); used != k.end() && !used->is_null()) {
      if (!used->is_string()) return unreadable;
      one.last_used_at = used->get<std::string>();
    }
    out.push_back(std::move(one));
  }
  return out;
}

core::Status write_keys(const Store& store, const std::vector<UsbKey>& keys) {
  nlohmann::ordered_json j;
  j["keys"] = nlohmann::ordered_json::array();
  for (const auto& k : keys)
    j["keys"].push_back({{"id", k.id},
                         {"userId", k.user_id},
                         {"keyHash", k.key_hash},
                         {"label", k.label},
                         {"createdAt", k.created_at},
                         {"lastUsedAt", k.last_used_at ? nlohmann::ordered_json(*k.last_used_at) : nullptr}});
  return store.put_document(kFile, j);
}

nlohmann::ordered_json key_json(const UsbKey& k) {
  return {{"id", k.id},
          {"label", k.label},
          {"created_at", k.created_at},
          {"last_used_at", k.last_used_at ? nlohmann::ordered_json(*k.last_used_at) : nullptr}};
}

bool lower_hex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

net::HttpResponse usb_manage(const FunctionCall& call) {
  // usb_keys.json is read, changed and written under the folder's lock.
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto session = call.store.find_live_session(body_string(call.body, "session_token"));
  if (!session) return json_error(500, session.error());
  if (!*session) return refuse(401, "Invalid session", "INVALID_SESSION");
  const std::string& user_id = (*session)->user_id;
  auto keys = read_keys(call.store);
  if (!keys) return json_error(500, keys.error());

  if (call.action == "list") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& k : *keys)
      if (k.user_id == user_id) list.push_back(key_json(k));
    return net::HttpResponse::json(200, nlohmann::ordered_json{{"success", true}, {"keys", list}}.dump());
  }
  if (call.action == "enroll") {
    std::string hash = body_string(call.body, "key_hash");
    if (!lower_hex64(hash)) return refuse(400, "key_hash must be 64 lower-case hex digits", "BAD_REQUEST");
    size_t mine = std::count_if(keys->begin(), keys->end(), [&](const UsbKey& k) { return k.user_id == user_id; });
    if (mine >= kMaxKeys) return refuse(400, "USB key limit reached", "KEY_LIMIT");
    UsbKey k{new_uuid_v4(), user_id, hash, body_string(call.body, "label"), now_rfc3339(), std::nullopt};
    keys->push_back(k);
    if (auto st = write_keys(call.store, *keys); !st) return json_error(500, st.error());
    return net::HttpResponse::json(200, nlohmann::ordered_json{{"success", true}, {"key", key_json(k)}}.dump());
  }
  if (call.action == "revoke") {
    std::string id = body_string(call.body, "key_id");
    auto it = std::find_if(keys->begin(), keys->end(), [&](const UsbKey& k) { return k.id == id && k.user_id == user_id; });
    if (it == keys->end()) return refuse(404, "Key not found", "NOT_FOUND");
    keys->erase(it);
    if (auto st = write_keys(call.store, *keys); !st) return json_error(500, st.error());
    return net::HttpResponse::json(200, R"({"success":true,"message":"Key revoked"})");
  }
  return refuse(400, "Unknown action", "BAD_REQUEST");
}

net::HttpResponse usb_login(const FunctionCall& call) {
  std::string secret = body_string(call.body, "usb_key");
  std::optional<User> user;
  {
    auto held = call.store.lock();
    if (!held) return json_error(500, held.error());
    auto keys = read_keys(call.store);
    if (!keys) return json_error(500, keys.error());
    std::string hash = sha256_hex(secret);
    auto it = std::find_if(keys->begin(), keys->end(), [&](const UsbKey& k) { return !secret.empty() && k.key_hash == hash; });
    if (it == keys->end()) return refuse(401, "Unknown or revoked USB key", "INVALID_KEY");
    auto users = call.store.users();
    if (!users) return json_error(500, users.error());
    auto u = std::find_if(users->begin(), users->end(), [&](const User& x) { return x.id == it->user_id; });
    if (u == users->end()) return refuse(401, "Unknown or revoked USB key", "INVALID_KEY");
    user = *u;
    it->last_used_at = now_rfc3339();
    if (auto st = write_keys(call.store, *keys); !st) return json_error(500, st.error());
  }
  return device_sign_in(call.store, *user, body_string(call.body, "device_fingerprint"),
                        body_string(call.body, "device_name"), false);
}

}  // namespace

void register_usb_functions(FunctionRegistry& registry) {
  registry["auth-usb-manage"] = Function{false, usb_manage};
  registry["auth-usb-login"] = Function{false, usb_login};
}

}  // namespace quillon::local_backend
