// The account functions. They take the session token from the body (the
// account calls never send it in a header) and keep device sessions in
// sessions.json: one session per account and device fingerprint, at most
// kMaxDevices devices per account unless the sign-in is forced, which ends
// the account's other sessions.
//
//   auth-login    {email, password, device_fingerprint, device_name, force?}
//                 200 {success: true, message, user_id, email, session_token}
//                 401 {success: false, message, error_code: "INVALID_CREDENTIALS"}
//                 403 {success: false, message, error_code: "DEVICE_LIMIT"}
//   auth-verify   {session_token, device_fingerprint}
//                 200 {valid, message?}; a valid session's lastVerified is renewed
//   auth-logout   {session_token, device_fingerprint} ends that session
//   auth-sessions {session_token, device_fingerprint, action: "list" | "clear_others"}
//                 200 {success: true, sessions: [{id, device_fingerprint,
//                 device_name, last_verified, created_at, is_current}]}
//                 401 {success: false, message, error_code: "INVALID_SESSION"}
#include <sys/random.h>

#include <chrono>
#include <set>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/clock.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

constexpr size_t kMaxDevices = 4;
constexpr int64_t kSessionLifetimeSeconds = 30LL * 24 * 3600;

std::string body_string(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return "";
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string now_rfc3339() {
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(core::clock().utc_now());
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", now);
}

int64_t now_unix() {
  return std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
}

std::string new_token() {
  uint8_t b[32];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string out;
  for (uint8_t c : b) out += fmt::format("{:02x}", c);
  return out;
}

net::HttpResponse refuse(int status, const char* message, const char* code) {
  nlohmann::ordered_json j{{"success", false}, {"message", message}, {"error_code", code}};
  return net::HttpResponse::json(status, j.dump());
}

bool live(const Session& s, int64_t now) { return s.expires_at > now; }

net::HttpResponse auth_login(const FunctionCall& call) {
  std::string email = body_string(call.body, "email");
  std::string password = body_string(call.body, "password");
  std::string fingerprint = body_string(call.body, "device_fingerprint");
  bool force = call.body.is_object() && call.body.value("force", false);
  auto found = call.store.find_user(email);
  if (!found) return json_error(500, found.error());
  auto& user = *found;
  if (!user || !call.store.verify_password(*user, password))
    return refuse(401, "Invalid email or password", "INVALID_CREDENTIALS");
  if (fingerprint.empty()) return refuse(400, "device_fingerprint is required", "BAD_REQUEST");

  // sessions.json is read, changed and written whole under the folder's lock.
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto all = call.store.sessions();
  if (!all) return json_error(500, all.error());
  int64_t now = now_unix();
  std::set<std::string> other_devices;
  for (const auto& s : *all)
    if (s.user_id == user->id && live(s, now) && s.device_fingerprint != fingerprint)
      other_devices.insert(s.device_fingerprint);
  if (other_devices.size() >= kMaxDevices && !force)
    return refuse(403, "Maximum 4 devices allowed", "DEVICE_LIMIT");

  std::vector<Session> kept;
  for (auto& s : *all) {
    if (!live(s, now)) continue;
    if (s.user_id == user->id && (force || s.device_fingerprint == fingerprint)) continue;
    kept.push_back(std::move(s));
  }
  Session session;
  session.token = new_token();
  session.user_id = user->id;
  session.expires_at = now + kSessionLifetimeSeconds;
  session.id = new_uuid_v4();
  session.device_fingerprint = fingerprint;
  if (std::string name = body_string(call.body, "device_name"); !name.empty()) session.device_name = name;
  session.created_at = session.last_verified = now_rfc3339();
  kept.push_back(session);
  if (auto st = call.store.put_sessions(kept); !st) return json_error(500, st.error());
  nlohmann::ordered_json j{{"success", true},        {"message", "Login successful"}, {"user_id", user->id},
                           {"email", user->email},    {"session_token", session.token}};
  return net::HttpResponse::json(200, j.dump());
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
