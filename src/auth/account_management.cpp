#include "auth/account_management.h"

#include "app/logger.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/json_record.h"
#include "core/utf8.h"
#include "net/backend.h"
#include "net/http_client_proxy.h"

namespace quillon::auth {

namespace {

constexpr const char* kLogTarget = "auth/account";

std::string compact(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

using enum core::JsonPresence;
namespace jk = core::json_kinds;

constexpr core::JsonField<ProviderIdentity> kProviderIdentityFields[] = {
    core::json_field<&ProviderIdentity::provider>("provider", Required),
};
constexpr core::JsonRecordShape<ProviderIdentity> kProviderIdentity{"struct ProviderIdentity",
                                                                    kProviderIdentityFields};

constexpr core::JsonField<AccountResponse> kAccountResponseFields[] = {
    core::json_field<&AccountResponse::success>("success", Required),
    core::json_field<&AccountResponse::message>("message"),
    core::json_field<&AccountResponse::email>("email"),
    core::json_field<&AccountResponse::has_password>("has_password"),
    core::json_field<&AccountResponse::providers, jk::Opt<jk::List<jk::Record<kProviderIdentity>>>>("providers"),
};
constexpr core::JsonRecordShape<AccountResponse> kAccountResponse{"struct AccountResponse", kAccountResponseFields};

// The answer of auth_get_account.
struct AccountInfo {
  std::string email;
  bool hasPassword = false;
  std::vector<ProviderIdentity> providers;
};
constexpr core::JsonField<AccountInfo> kAccountInfoFields[] = {
    core::json_field<&AccountInfo::email>("email"),
    core::json_field<&AccountInfo::hasPassword>("hasPassword"),
    core::json_field<&AccountInfo::providers, jk::List<jk::Record<kProviderIdentity>>>("providers"),
};
constexpr core::JsonRecordShape<AccountInfo> kAccountInfo{"struct AccountInfo", kAccountInfoFields};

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
  return core::json_read_new(v, core::JsonForm::Text, kAccountResponse);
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
  AccountInfo info{reply->email.value_or(""), reply->has_password.value_or(false),
                   reply->providers.value_or(std::vector<ProviderIdentity>{})};
  return core::json_record_ordered_value(kAccountInfo, info);
}

core::Status auth_set_password(const std::string& new_password) {
  if (core::utf8_char_count(new_password) < kMinPasswordChars) return core::err(kPasswordTooShort);
  auto reply = account_action("set_password", {{"new_password", new_password}}, "set password rejected");
  if (!reply) return core::err(reply.error());
  app::session_log_line(app::LogLevel::Info, kLogTarget, "password set for OAuth-only account");
  return {};
}

core::Status auth_change_password(const std::string& current_password, const std::string& new_password) {
  if (core::utf8_char_count(new_password) < kMinPasswordChars) return core::err(kPasswordTooShort);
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
