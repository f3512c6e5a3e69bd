#include "auth/password_reset.h"

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "net/backend.h"
#include "net/backend_config.h"
#include "net/http_client_proxy.h"
#include "net/http_types.h"
#include "net/site_config.h"

namespace quillon::auth {

namespace {

constexpr const char* kTooMany = "Too many reset requests. Please wait a few minutes and try again.";

// The member's text when it is a string, none otherwise.
const std::string* string_member(const core::JsonValue& v, std::string_view key) {
  const core::JsonValue* m = v.find(key);
  return m && m->is_string() ? &m->text : nullptr;
}

}  // namespace

core::Status password_reset_reply(int status, std::string_view body) {
  if (status >= 200 && status <= 299) return {};
  if (status == 429) return core::err(kTooMany);
  std::string detail = "Failed to request password reset";
  if (auto v = net::backend_reply_json(net::BackendReply{status, std::string(body)})) {
    if (const std::string* msg = string_member(*v, "msg")) detail = *msg;
    else if (const std::string* desc = string_member(*v, "error_description")) detail = *desc;
  }
  return core::err(detail + " (" + net::http_status_text(status) + ")");
}

core::Status auth_request_password_reset(const std::string& email) {
  if (email.find('@') == std::string::npos) return core::err("Please enter a valid email address");
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  const net::BackendConfig& cfg = net::backend_config();
  net::ClientRequest req;
  req.method = "POST";
  req.url = cfg.url + "/auth/v1/recover?redirect_to=" + net::percent_encode(net::site_url() + kResetPagePath);
  req.headers = {{"apikey", cfg.anon_key}, {"Content-Type", "application/json"}};
  req.body = nlohmann::json{{"email", email}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto res = (*client)->send(req);
  if (!res) return core::err("Network error: " + res.error());
  auto outcome = password_reset_reply(res->status, res->body);
  if (outcome) app::session_log_line(app::LogLevel::Info, "auth/account", "password reset email requested");
  return outcome;
}

}  // namespace quillon::auth
