// The account functions beyond password sign-in: the OAuth sign-in's
// registration and the account's own management. Both take what identifies
// the caller from the body, as the account calls send it.
//
//   auth-oauth    {supabase_access_token, device_fingerprint, device_name}
//                 The access token of /auth/v1/token names the account. At
//                 its first sign-in the account is made (without password);
//                 the provider's identity is linked; then a device session
//                 opens as auth-login's does (same device limit).
//                 200 {success: true, message, user_id, email, session_token}
//                 401 {success: false, message, error_code: "INVALID_TOKEN"}
//   auth-account  {session_token, device_fingerprint, action, ...}
//                 get_account      200 {success, email, has_password, providers: [{provider}]}
//                 set_password     {new_password}; only for an account without one
//                 change_password  {current_password, new_password}; the current
//                                  one must match; the account's other sessions end
//                 unlink_identity  {provider}; never the only sign-in method
//                 An unknown token: 401 {success: false, error_code: "INVALID_SESSION"}.
#include <algorithm>

#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"
#include "local_backend/oauth_records.h"

namespace quillon::local_backend {

namespace {

constexpr size_t kMinPasswordChars = 6;

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// {success: true, ...members}
net::HttpResponse ok(const nlohmann::ordered_json& members) {
  nlohmann::ordered_json j{{"success", true}};
  for (const auto& [k, v] : members.items()) j[k] = v;
  return net::HttpResponse::json(200, j.dump());
}

net::HttpResponse auth_oauth(const FunctionCall& call) {
  std::string token = body_string(call.body, "supabase_access_token");
  std::optional<User> user;
  {
    auto held = call.store.lock();
    if (!held) return json_error(500, held.error());
    auto doc = oauth_doc_read(call.store);
    if (!doc) return json_error(500, doc.error());
    int64_t now = now_unix();
    auto t = std::find_if(doc->tokens.begin(), doc->tokens.end(),
                          [&](const AccessToken& a) { return !token.empty() && a.token == token && a.expires_at > now; });
    if (t == doc->tokens.end()) return refuse(401, "Invalid or expired access token", "INVALID_TOKEN");

    auto users = call.store.users();
    if (!users) return json_error(500, users.error());
    auto u = std::find_if(users->begin(), users->end(), [&](const User& x) { return x.id == t->user_id; });
    if (u == users->end())
      u = std::find_if(users->begin(), users->end(), [&](const User& x) { return x.email == normalize_email(t->email); });
    bool changed = false;
    if (u == users->end()) {
      users->push_back(User{t->user_id, normalize_email(t->email), "", now_rfc3339(), {}});
      u = std::prev(users->end());
      changed = true;
    }
    if (std::find(u->providers.begin(), u->providers.end(), t->provider) == u->providers.end()) {
      u->providers.push_back(t->provider);
      changed = true;
    }
    user = *u;
    if (changed)
      if (auto st = call.store.put_users(*users); !st) return json_error(500, st.error());
  }
  return device_sign_in(call.store, *user, body_string(call.body, "device_fingerprint"),
                        body_string(call.body, "device_name"), false);
}

net::HttpResponse auth_account(const FunctionCall& call) {
  std::string token = body_string(call.body, "session_token");
  // users.json and sessions.json are read, changed and written under the
  // folder's lock.
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto session = call.store.find_live_session(token);
  if (!session) return json_error(500, session.error());
  if (!*session) return refuse(401, "Invalid session", "INVALID_SESSION");
  auto users = call.store.users();
  if (!users) return json_error(500, users.error());
  auto u = std::find_if(users->begin(), users->end(), [&](const User& x) { return x.id == (*session)->user_id; });
  if (u == users->end()) return refuse(401, "Invalid session", "INVALID_SESSION");
  const bool has_password = !u->password_hash.empty();

  if (call.action == "get_account") {
    nlohmann::ordered_json j;
    j["email"] = u->email;
    j["has_password"] = has_password;
    j["providers"] = nlohmann::ordered_json::array();
    for (const auto& p : u->providers) j["providers"].push_back({{"provider", p}});
    return ok(j);
  }

  auto set_password = [&](const std::string& password) -> std::optional<net::HttpResponse> {
    if (char_count(password) < kMinPasswordChars)
      return refuse(400, "Password must be at least 6 characters", "WEAK_PASSWORD");
    auto hash = hash_password(password);
    if (!hash) return json_error(500, hash.error());
    u->password_hash = *hash;
    if (auto st = call.store.put_users(*users); !st) return json_error(500, st.error());
    return std::nullopt;
  };

  if (call.action == "set_password") {
    if (has_password) return refuse(400, "A password is already set; change it instead", "PASSWORD_EXISTS");
    if (auto refused = set_password(body_string(call.body, "new_password"))) return *refused;
    return ok({{"message", "Password set"}});
  }
  if (call.action == "change_password") {
    if (!has_password) return refuse(400, "No password is set; set one first", "NO_PASSWORD");
    if (!call.store.verify_password(*u, body_string(call.body, "current_password")))
      return refuse(400, "Current password is incorrect", "INVALID_CREDENTIALS");
    if (auto refused = set_password(body_string(call.body, "new_password"))) return *refused;
    // Every other device of the account signs in again with the new password.
    auto all = call.store.sessions();
    if (!all) return json_error(500, all.error());
    std::erase_if(*all, [&](const Session& s) { return s.user_id == u->id && s.token != token; });
    if (auto st = call.store.put_sessions(*all); !st) return json_error(500, st.error());
    return ok({{"message", "Password changed"}});
  }
  if (call.action == "unlink_identity") {
    std::string provider = body_string(call.body, "provider");
    auto p = std::find(u->providers.begin(), u->providers.end(), provider);
    if (p == u->providers.end()) return refuse(404, "Identity not found", "NOT_FOUND");
    size_t methods = (has_password ? 1 : 0) + u->providers.size();
    if (methods <= 1) return refuse(400, "You can't remove your only sign-in method", "LAST_METHOD");
    u->providers.erase(p);
    if (auto st = call.store.put_users(*users); !st) return json_error(500, st.error());
    return ok({{"message", "Identity unlinked"}});
  }
  return refuse(400, "Unknown action", "BAD_REQUEST");
}

}  // namespace

void register_account_functions(FunctionRegistry& registry) {
  registry["auth-oauth"] = Function{false, auth_oauth};
  registry["auth-account"] = Function{false, auth_account};
}

}  // namespace quillon::local_backend
