#include "zcrypt/notes_key.h"

#include <algorithm>
#include <mutex>

#include "app/logger.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "crypto/base64.h"
#include "net/http_client.h"
#include "zcrypt/key_slot.h"

namespace quillon::zcrypt {

using core::json_field;
using enum core::JsonPresence;

namespace {

constexpr std::string_view kTarget = "zcrypt";

struct NotesKeyResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> key_id;
  std::optional<std::string> notes_key;
};

constexpr core::JsonField<NotesKeyResponse> kResponseFields[] = {
    json_field<&NotesKeyResponse::success>("success", Required),
    json_field<&NotesKeyResponse::message>("message"),
    json_field<&NotesKeyResponse::key_id>("key_id"),
    json_field<&NotesKeyResponse::notes_key>("notes_key"),
};
constexpr core::JsonRecordShape<NotesKeyResponse> kResponse{"struct NotesKeyResponse", kResponseFields};

std::mutex g_mu;
KeyTaskServices& services() {
  static auto* s = new KeyTaskServices;
  return *s;
}

void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

}  // namespace

void key_task_services_set(KeyTaskServices s) {
  std::lock_guard g(g_mu);
  services() = std::move(s);
}

std::vector<std::string> key_task_services_missing() {
  auto s = key_task_services();
  std::vector<std::string> out;
  if (!s.transport) out.emplace_back("transport");
  if (!s.caller.session_token) out.emplace_back("session_token");
  if (!s.caller.device_fingerprint) out.emplace_back("device_fingerprint");
  if (!s.run_blocking) out.emplace_back("run_blocking");
  if (!s.emit_ready) out.emplace_back("emit_ready");
  // The follow-up pass runs in this order: the notes open first, then their
  // images, the passwords and tether's sealed files.
  static constexpr std::string_view kArrivedOrder[] = {"notes", "note_images", "unprotected_passwords", "tether"};
  size_t last = 0;
  bool in_order = true;
  for (std::string_view required : kArrivedOrder) {
    const auto& steps = s.arrived.steps;
    auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& st) { return st.first == required && st.second; });
    if (it == steps.end()) {
      out.emplace_back("arrived: " + std::string(required));
      continue;
    }
    const size_t at = static_cast<size_t>(it - steps.begin());
    if (at < last && in_order) {
      out.emplace_back("arrived: " + std::string(required) + " out of order");
      in_order = false;
    }
    last = std::max(last, at);
  }
  return out;
}

KeyTaskServices key_task_services() {
  std::lock_guard g(g_mu);
  return services();
}

std::atomic<bool>& zcrypt_fetch_in_flight() {
  static std::atomic<bool> flag{false};
  return flag;
}

core::Result<NotesKeyReply> notes_key_post(const KeyTaskServices& s, const std::string& action,
                                           const std::string& extra_members) {
  auto token = s.caller.session_token ? s.caller.session_token() : std::nullopt;
  if (!token) return core::err("Not authenticated");
  std::string body;
  {
    core::JsonWriter w(body, false);
    w.begin_object();
    w.key("session_token");
    w.string(*token);
    w.key("device_fingerprint");
    w.string(s.caller.device_fingerprint ? s.caller.device_fingerprint() : std::string());
    w.key("action");
    w.string(action);
    w.end_object();
  }
  wipe(*token);
  body.pop_back();
  body += extra_members + "}";
  if (!s.transport) return core::err("Network error: no transport");
  auto reply = s.transport(body);
  wipe(body);
  if (!reply) return core::err("Network error: " + reply.error());
  return reply;
}

std::string notes_key_parse_error(std::string_view what, int status, std::string_view cause) {
  return "Failed to parse " + std::string(what) + " response (" + net::http_status_text(status) +
         "): " + std::string(cause);
}

std::string notes_key_refusal(int status, const std::optional<std::string>& message) {
  if (message) return *message;
  return "Server error (" + net::http_status_text(status) + ")";
}

core::Status zcrypt_key_fetch(const KeyTaskServices& s) {
  // Taken before the request: a sign-out while it is on its way moves it on.
  const uint64_t epoch = zcrypt_key_epoch();
  auto reply = notes_key_post(s, "get_or_create", "");
  if (!reply) return core::err(reply.error());
  auto v = core::parse_json(reply->body, core::JsonForm::Text);
  if (!v) return core::err(notes_key_parse_error("notes-key", reply->status, core::json_error_text(v.error(), reply->body)));
  auto r = core::json_read_new(*v, core::JsonForm::Text, kResponse);
  std::string cause = r ? std::string() : core::json_error_text(r.error(), reply->body);
  wipe(reply->body);
  if (!r) return core::err(notes_key_parse_error("notes-key", reply->status, cause));
  if (!r->success) return core::err(notes_key_refusal(reply->status, r->message));
  if (!r->key_id) return core::err("Response missing key_id");
  if (!r->notes_key) return core::err("Response missing key");
  if (!r->key_id->starts_with("nk:")) return core::err("Unexpected key_id shape: " + *r->key_id);
  auto decoded = crypto::base64_decode(*r->notes_key);
  wipe(*r->notes_key);
  if (!decoded) return core::err(decoded.error());
  if (decoded->size() != crypto::kKeyLen) {
    size_t n = decoded->size();
    std::fill(decoded->begin(), decoded->end(), 0);
    return core::err("Notes key has wrong length: " + std::to_string(n));
  }
  crypto::Key32 key;
  std::copy(decoded->begin(), decoded->end(), key.begin());
  std::fill(decoded->begin(), decoded->end(), 0);
  if (!zcrypt_key_install(*r->key_id, key, epoch)) {
    if (zcrypt_key_epoch() != epoch) return core::err("the account ended while its key was on its way");
    return core::err("no in-memory key protection on this platform yet");
  }
  app::session_log_line(app::LogLevel::Info, kTarget, "Z-Crypt key ready (" + *r->key_id + ")");
  return {};
}

void zcrypt_key_arrived() {
  for (const auto& [name, step] : key_task_services().arrived.steps)
    if (step) step();
}

void zcrypt_key_fetch_task() {
  auto s = key_task_services();
  auto st = zcrypt_key_fetch(s);
  zcrypt_fetch_attempted().store(true);
  zcrypt_fetch_in_flight().store(false);
  if (!st) {
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          "Z-Crypt key fetch failed (sealed data stays encrypted): " + st.error());
    return;
  }
  if (s.run_blocking) {
    s.run_blocking(zcrypt_key_arrived);
  } else {
    zcrypt_key_arrived();
  }
  if (s.emit_ready) s.emit_ready();
}

}  // namespace quillon::zcrypt
