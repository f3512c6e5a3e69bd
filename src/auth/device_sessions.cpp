#include "auth/device_sessions.h"

#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/json_record.h"
#include "net/backend.h"
#include "net/http_client_proxy.h"

namespace quillon::auth {

namespace {

using enum core::JsonPresence;
namespace jk = core::json_kinds;

constexpr core::JsonField<DeviceSession> kDeviceSessionFields[] = {
    core::json_field<&DeviceSession::id>("id", Required),
    core::json_field<&DeviceSession::device_fingerprint>("device_fingerprint", Required),
    core::json_field<&DeviceSession::device_name>("device_name"),
    core::json_field<&DeviceSession::last_verified>("last_verified", Required),
    core::json_field<&DeviceSession::created_at>("created_at", Required),
    core::json_field<&DeviceSession::is_current>("is_current", Required),
};
constexpr core::JsonRecordShape<DeviceSession> kDeviceSession{"struct DeviceSession", kDeviceSessionFields};

constexpr core::JsonField<SessionsResponse> kSessionsResponseFields[] = {
    core::json_field<&SessionsResponse::success>("success", Required),
    core::json_field<&SessionsResponse::message>("message"),
    core::json_field<&SessionsResponse::sessions, jk::Opt<jk::List<jk::Record<kDeviceSession>>>>("sessions"),
};
constexpr core::JsonRecordShape<SessionsResponse> kSessionsResponse{"struct SessionsResponse",
                                                                    kSessionsResponseFields};

core::JsonResult<SessionsResponse> read_sessions_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kSessionsResponse);
}

}  // namespace

core::Result<SessionsResponse> sessions_api_call(const std::string& action) {
  auto token = session_token_current();
  if (!token) return core::err("Not logged in");
  std::string fingerprint = device_fingerprint();
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  nlohmann::ordered_json body;
  body["session_token"] = *token;
  body["device_fingerprint"] = fingerprint;
  body["action"] = action;
  auto reply = net::backend_post(**client, "auth-sessions",
                                 body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!reply) return core::err(reply.error());
  auto resp = net::backend_read_status_first<SessionsResponse>(*reply, read_sessions_response);
  if (!resp) return resp;
  if (!resp->success) return core::err(resp->message.value_or("Unknown error"));
  return resp;
}

core::Result<nlohmann::ordered_json> auth_list_sessions() {
  auto resp = sessions_api_call("list");
  if (!resp) return core::err(resp.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& d : resp->sessions.value_or(std::vector<DeviceSession>{})) {
    out.push_back(core::json_record_ordered_value(kDeviceSession, d));
  }
  return out;
}

core::Status auth_clear_other_sessions() {
  auto resp = sessions_api_call("clear_others");
  if (!resp) return core::err(resp.error());
  return {};
}

}  // namespace quillon::auth
