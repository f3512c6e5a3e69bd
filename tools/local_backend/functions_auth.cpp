// The account functions. They take the session token from the body (the
// account calls never send it in a header) and keep device sessions in
// sessions.json: one session per account and device fingerprint, at most
// kMaxDevices devices per account unless the sign-in is forced, which ends
// the account's other sessions.
//
//   auth-login    {email, password, device_fingerprint, device_name, force?}
//                 200 {success: true, message, user_id, email, session_token}
//                 400 {success: false, message, error_code: "BAD_REQUEST"} when
//                 force is neither a boolean nor null
//                 401 {success: false, message, error_code: "INVALID_CREDENTIALS"}
//                 403 {success: false, message, error_code: "DEVICE_LIMIT"}
//   auth-verify   {session_token, device_fingerprint}
//                 200 {valid, message?}; a valid session's lastVerified is renewed
//   auth-logout   {session_token, device_fingerprint} ends that session
//   auth-sessions {session_token, device_fingerprint, action: "list" | "clear_others"}
//                 200 {success: true, sessions: [{id, device_fingerprint,
//                 device_name, last_verified, created_at, is_current}]}
//                 401 {success: false, message, error_code: "INVALID_SESSION"}
#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

net::HttpResponse auth_login(const FunctionCall& call) {
  std::string email = body_string(call.body, "email");
  std::string password = body_string(call.body, "password");
  auto force = body_bool(call.body, "force");
  if (!force) return refuse(400, "force must be true or false", "BAD_REQUEST");
  auto found = call.store.find_user(email);
  if (!found) return json_error(500, found.error());
  auto& user = *found;
  if (!user || !call.store.verify_password(*user, password))
    return refuse(401, "Invalid email or password", "INVALID_CREDENTIALS");
  return device_sign_in(call.store, *user, body_string(call.body, "device_fingerprint"),
                        body_string(call.body, "device_name"), *force);
}

net::HttpResponse auth_verify(const FunctionCall& call) {
  std::string token = body_string(call.body, "session_token");
  std::string fingerprint = body_string(call.body, "device_fingerprint");
  // sessions.json is read, changed and written whole under the folder's lock.
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto all = call.store.sessions();
  if (!all) return json_error(500, all.error());
  int64_t now = now_unix();
  for (auto& s : *all) {
    if (token.empty() || s.token != token || !live(s, now)) continue;
    if (!s.device_fingerprint.empty() && s.device_fingerprint != fingerprint) break;
    s.last_verified = now_rfc3339();
    if (auto st = call.store.put_sessions(*all); !st) return json_error(500, st.error());
    return net::HttpResponse::json(200, R"({"valid":true})");
  }
  return net::HttpResponse::json(200, R"({"valid":false,"message":"Session expired or invalid"})");
}

net::HttpResponse auth_logout(const FunctionCall& call) {
  std::string token = body_string(call.body, "session_token");
  // sessions.json is read, changed and written whole under the folder's lock.
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto all = call.store.sessions();
  if (!all) return json_error(500, all.error());
  std::vector<Session> kept;
  for (auto& s : *all)
    if (token.empty() || s.token != token) kept.push_back(std::move(s));
  if (kept.size() != all->size())
    if (auto st = call.store.put_sessions(kept); !st) return json_error(500, st.error());
  return net::HttpResponse::json(200, R"({"success":true,"message":"Logged out"})");
}

net::HttpResponse auth_sessions(const FunctionCall& call) {
  std::string token = body_string(call.body, "session_token");
  // sessions.json is read, changed and written whole under the folder's lock.
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto all = call.store.sessions();
  if (!all) return json_error(500, all.error());
  int64_t now = now_unix();
  const Session* mine = nullptr;
  for (const auto& s : *all)
    if (!token.empty() && s.token == token && live(s, now)) mine = &s;
  if (!mine) return refuse(401, "Invalid session", "INVALID_SESSION");
  std::string user_id = mine->user_id, my_token = mine->token;

  if (call.action == "clear_others") {
    std::vector<Session> kept;
    for (auto& s : *all)
      if (s.user_id != user_id || s.token == my_token) kept.push_back(std::move(s));
    if (auto st = call.store.put_sessions(kept); !st) return json_error(500, st.error());
    return net::HttpResponse::json(200, R"({"success":true,"message":"Other sessions ended"})");
  }
  if (call.action != "list") return refuse(400, "Unknown action", "BAD_REQUEST");
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& s : *all) {
    if (s.user_id != user_id || !live(s, now)) continue;
    list.push_back({{"id", s.id},
                    {"device_fingerprint", s.device_fingerprint},
                    {"device_name", s.device_name ? nlohmann::ordered_json(*s.device_name) : nullptr},
                    {"last_verified", s.last_verified},
                    {"created_at", s.created_at},
                    {"is_current", s.token == my_token}});
  }
  nlohmann::ordered_json j{{"success", true}, {"sessions", list}};
  return net::HttpResponse::json(200, j.dump());
}

}  // namespace

void register_auth_functions(FunctionRegistry& registry) {
  registry["auth-login"] = Function{false, auth_login};
  registry["auth-verify"] = Function{false, auth_verify};
  registry["auth-logout"] = Function{false, auth_logout};
  registry["auth-sessions"] = Function{false, auth_sessions};
}

}  // namespace quillon::local_backend
