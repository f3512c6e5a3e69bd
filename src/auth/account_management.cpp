#include "auth/account_management.h"

#include "app/logger.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/json_read.h"
#include "net/backend.h"
#include "net/http_client_proxy.h"

namespace quillon::auth {

namespace {

constexpr const char* kLogTarget = "auth/account";

std::string compact(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// A page's text in a log line: its line breaks escaped, so it cannot forge
// a line of its own.
std::string one_line(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

core::JsonResult<ProviderIdentity> read_provider_identity(const core::JsonValue& v) {
  static constexpr std::string_view kFields[] = {"provider"};
  static const core::JsonRecordShape kShape{"struct ProviderIdentity", kFields, 0b1, nullptr};
  ProviderIdentity p;
  auto st = core::json_read_record(v, core::JsonForm::Text, kShape,
                                   [&](size_t, const core::JsonValue& f) -> core::JsonStatus {
                                     return core::json_store(p.provider, core::json_string(f));
                                   });
  if (!st) return std::move(st).take_error();
  return p;
}

// What the account's change commands share after the gate (and the length
// test): the body, the call, the refusal with its log line.
core::Result<AccountResponse> account_action(const std::string& action, const nlohmann::ordered_json& extra,
                                             const std::string& rejected_line) {
  auto body = account_request_body(action);
  if (!body) return core::err(body.error());
  for (const auto& [k, v] : extra.items()) (*body)[k] = v;
  auto reply = account_api_call(*body);
  if (!reply) return reply;
  if (!reply->success) {
    if (!rejected_line.empty()) app::session_log_line(app::LogLevel::Warn, kLogTarget, rejected_line);
    return core::err(api_error_message(*reply));
  }
  return reply;
}

}  // namespace

core::JsonResult<AccountResponse> read_account_response(const core::JsonValue& v) {
  static constexpr std::string_view kFields[] = {"success", "message", "email", "has_password", "providers"};
  static const core::JsonRecordShape kShape{"struct AccountResponse", kFields, 0b1, nullptr};
  AccountResponse r;
  auto st = core::json_read_record(
      v, core::JsonForm::Text, kShape, [&](size_t i, const core::JsonValue& f) -> core::JsonStatus {
        switch (i) {
          case 0:
            return core::json_store(r.success, core::json_bool(f));
          case 1:
            return core::json_store(r.message, core::json_opt_string(f));
          case 2:
            return core::json_store(r.email, core::json_opt_string(f));
          case 3:
            if (f.is_null()) return {};
            return core::json_store_opt(r.has_password, core::json_bool(f));
          default: {
            if (f.is_null()) return {};
            std::vector<ProviderIdentity> list;
            auto each = core::json_each_item(f, core::JsonForm::Text, [&](const core::JsonValue& e) -> core::JsonStatus {
              auto p = read_provider_identity(e);
              if (!p) return std::move(p).take_error();
              list.push_back(std::move(*p));
              return {};
            });
            if (!each) return each;
            r.providers = std::move(list);
            return {};
          }
        }
      });
  if (!st) return std::move(st).take_error();
  return r;
}

core::Result<nlohmann::ordered_json> account_request_body(const std::string& action) {
  auto token = session_token_current();
  if (!token) return core::err("Not logged in");
  nlohmann::ordered_json body;
  body["session_token"] = *token;
  body["device_fingerprint"] = device_fingerprint();
  body["action"] = action;
  return body;
}

core::Result<AccountResponse> account_api_call(const nlohmann::ordered_json& body) {
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  auto reply = net::backend_post(**client, "auth-account", compact(body));
  if (!reply) return core::err(reply.error());
  return net::backend_read_reply_first<AccountResponse>(*reply, read_account_response);
}

std::string api_error_message(const AccountResponse& reply) { return reply.message.value_or("Unknown error"); }

core::Result<nlohmann::ordered_json> auth_get_account() {
  auto reply = account_action("get_account", nlohmann::ordered_json::object(), "");
  if (!reply) return core::err(reply.error());
  nlohmann::ordered_json info;
  info["email"] = reply->email.value_or("");
  info["hasPassword"] = reply->has_password.value_or(false);
  info["providers"] = nlohmann::ordered_json::array();
  for (const auto& p : reply->providers.value_or(std::vector<ProviderIdentity>{}))
    info["providers"].push_back(nlohmann::ordered_json{{"provider", p.provider}});
  return info;
}

core::Status auth_set_password(const std::string& new_password) {
  if (char_count(new_password) < kMinPasswordChars) return core::err(kPasswordTooShort);
  auto reply = account_action("set_password", {{"new_password", new_password}}, "set password rejected");
  if (!reply) return core::err(reply.error());
  app::session_log_line(app::LogLevel::Info, kLogTarget, "password set for OAuth-only account");
  return {};
}

core::Status auth_change_password(const std::string& current_password, const std::string& new_password) {
  if (char_count(new_password) < kMinPasswordChars) return core::err(kPasswordTooShort);
  nlohmann::ordered_json extra;
  extra["current_password"] = current_password;
  extra["new_password"] = new_password;
  auto reply = account_action("change_password", extra, "password change rejected");
  if (!reply) return core::err(reply.error());
  app::session_log_line(app::LogLevel::Info, kLogTarget, "password changed; other device sessions revoked");
  return {};
}

core::Status auth_unlink_identity(const std::string& provider) {
  auto reply = account_action("unlink_identity", {{"provider", provider}}, "unlink rejected provider=" + one_line(provider));
  if (!reply) return core::err(reply.error());
  app::session_log_line(app::LogLevel::Info, kLogTarget, "identity unlinked provider=" + one_line(provider));
  return {};
}

}  // namespace quillon::auth
