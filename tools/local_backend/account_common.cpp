#include "local_backend/account_common.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <set>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/clock.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

std::string body_string(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return "";
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

std::optional<bool> body_bool(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::string now_rfc3339() {
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(core::clock().utc_now());
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", now);
}

int64_t now_unix() {
  return std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
}

bool live(const Session& s, int64_t now) { return s.expires_at > now; }

std::string sha256_hex(std::string_view data) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(data.data()), data.size(), digest);
  std::string out;
  for (uint8_t c : digest) out += fmt::format("{:02x}", c);
  return out;
}

std::string s256_challenge(std::string_view verifier) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(verifier.data()), verifier.size(), digest);
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  std::string out(reinterpret_cast<const char*>(b64), static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

net::HttpResponse refuse(int status, std::string_view message, std::string_view code) {
  nlohmann::ordered_json j{{"success", false}, {"message", message}, {"error_code", code}};
  return net::HttpResponse::json(status, j.dump());
}

net::HttpResponse device_sign_in(const Store& store, const User& user, const std::string& fingerprint,
                                 const std::string& device_name, bool force) {
  if (fingerprint.empty()) return refuse(400, "device_fingerprint is required", "BAD_REQUEST");
  // sessions.json is read, changed and written whole under the folder's lock.
  auto held = store.lock();
  if (!held) return json_error(500, held.error());
  auto all = store.sessions();
  if (!all) return json_error(500, all.error());
  int64_t now = now_unix();
  std::set<std::string> other_devices;
  for (const auto& s : *all)
    if (s.user_id == user.id && live(s, now) && s.device_fingerprint != fingerprint)
      other_devices.insert(s.device_fingerprint);
  if (other_devices.size() >= kMaxDevices && !force) return refuse(403, "Maximum 4 devices allowed", "DEVICE_LIMIT");

  std::vector<Session> kept;
  for (auto& s : *all) {
    if (!live(s, now)) continue;
    if (s.user_id == user.id && (force || s.device_fingerprint == fingerprint)) continue;
    kept.push_back(std::move(s));
  }
  Session session;
  session.token = new_secret_hex();
  session.user_id = user.id;
  session.expires_at = now + kSessionLifetimeSeconds;
  session.id = new_uuid_v4();
  session.device_fingerprint = fingerprint;
  if (!device_name.empty()) session.device_name = device_name;
  session.created_at = session.last_verified = now_rfc3339();
  kept.push_back(session);
  if (auto st = store.put_sessions(kept); !st) return json_error(500, st.error());
  nlohmann::ordered_json j{{"success", true},     {"message", "Login successful"}, {"user_id", user.id},
                           {"email", user.email}, {"session_token", session.token}};
  return net::HttpResponse::json(200, j.dump());
}

}  // namespace quillon::local_backend
