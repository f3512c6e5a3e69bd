#include "auth/oauth_exchange.h"

#include <nlohmann/json.hpp>

#include "auth/device_fingerprint.h"
#include "auth/finalize_login.h"
#include "core/console.h"
#include "core/json_record.h"
#include "net/backend_config.h"
#include "net/http_client.h"
#include "shell/ipc_events.h"

namespace quillon::auth {

namespace {

std::string compact(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using enum core::JsonPresence;
namespace jk = core::json_kinds;

constexpr core::JsonField<OAuthUserInfo> kUserInfoFields[] = {
    core::json_field<&OAuthUserInfo::id>("id", Required),
    core::json_field<&OAuthUserInfo::email>("email"),
};
constexpr core::JsonRecordShape<OAuthUserInfo> kUserInfo{"struct UserInfo", kUserInfoFields};

constexpr core::JsonField<TokenResponse> kTokenResponseFields[] = {
    core::json_field<&TokenResponse::access_token>("access_token", Required),
    core::json_field<&TokenResponse::user, jk::Record<kUserInfo>>("user", Required),
};
constexpr core::JsonRecordShape<TokenResponse> kTokenResponse{"struct TokenResponse", kTokenResponseFields};

constexpr core::JsonField<OAuthRegisterResponse> kRegisterResponseFields[] = {
    core::json_field<&OAuthRegisterResponse::success>("success", Required),
    core::json_field<&OAuthRegisterResponse::message>("message", Required),
    core::json_field<&OAuthRegisterResponse::user_id>("user_id"),
    core::json_field<&OAuthRegisterResponse::email>("email"),
    core::json_field<&OAuthRegisterResponse::session_token>("session_token"),
};
constexpr core::JsonRecordShape<OAuthRegisterResponse> kRegisterResponse{"struct OAuthRegisterResponse",
                                                                         kRegisterResponseFields};

// Reads a reply body as a record; the error is its text form (with the
// position), or the parser's.
template <class T, class Read>
core::Result<T> read_body(const std::string& body, Read read) {
  auto v = core::parse_json(body, core::JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), body));
  auto r = read(*v);
  if (!r) return core::err(core::json_error_text(r.error(), body));
  return std::move(r).value();
}

bool ok_status(int status) { return status >= 200 && status <= 299; }

}  // namespace

core::JsonResult<TokenResponse> read_token_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kTokenResponse);
}

core::JsonResult<OAuthRegisterResponse> read_oauth_register_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kRegisterResponse);
}

core::Result<std::string> oauth_exchange_and_register(const std::string& code, const std::string& verifier) {
  // A client of its own: the proxy setting does not apply to these two
  // requests, and each has its own time limit.
  auto built = net::HttpClient::build({std::nullopt, kOAuthRequestTimeout});
  if (!built) return core::err("Failed to exchange code: " + built.error());
  const net::HttpClient& client = **built;
  const net::BackendConfig& cfg = net::backend_config();

  net::ClientRequest token_req;
  token_req.method = "POST";
  token_req.url = cfg.url + "/auth/v1/token?grant_type=pkce";
  token_req.headers = {{"apikey", cfg.anon_key}, {"Content-Type", "application/json"}};
  token_req.body = compact({{"auth_code", code}, {"code_verifier", verifier}});
  auto token_res = client.send(token_req);
  if (!token_res) return core::err("Failed to exchange code: " + token_res.error());
  if (!ok_status(token_res->status))
    return core::err("Token exchange failed (" + net::http_status_text(token_res->status) + "): " + token_res->body);
  auto tokens = read_body<TokenResponse>(token_res->body, read_token_response);
  if (!tokens) return core::err("Failed to parse token response: " + tokens.error());

  std::string token_email = tokens->user.email.value_or("");
  core::print_out("[OAuth] Got tokens for user: {}", token_email);
  shell::emit("oauth-authenticated", nlohmann::json{{"email", token_email}});

  std::string fingerprint = device_fingerprint_compute();
  net::ClientRequest reg_req;
  reg_req.method = "POST";
  reg_req.url = net::backend_function_url("auth-oauth");
  reg_req.headers = {{"apikey", cfg.anon_key},
                     {"Authorization", "Bearer " + cfg.anon_key},
                     {"Content-Type", "application/json"}};
  nlohmann::ordered_json reg_body;
  reg_body["supabase_access_token"] = tokens->access_token;
  reg_body["device_fingerprint"] = fingerprint;
  reg_body["device_name"] = device_name_compute();
  reg_req.body = compact(reg_body);
  auto reg_res = client.send(reg_req);
  if (!reg_res) return core::err("Failed to register OAuth session: " + reg_res.error());
  if (!ok_status(reg_res->status))
    return core::err("OAuth registration failed (" + net::http_status_text(reg_res->status) + "): " + reg_res->body);
  auto reg = read_body<OAuthRegisterResponse>(reg_res->body, read_oauth_register_response);
  if (!reg) return core::err("Failed to parse OAuth registration response: " + reg.error());
  if (!reg->success) return core::err(reg->message);

  auto done = finalize_login(SignInOutcome{reg->user_id.value_or(tokens->user.id),
                                           reg->email ? *reg->email : token_email,
                                           reg->session_token.value_or(""), fingerprint, reg->message, "OAuth"});
  if (!done) return core::err(done.error());
  return done->userEmail.value_or("");
}

}  // namespace quillon::auth
