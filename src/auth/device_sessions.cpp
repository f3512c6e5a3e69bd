#include "auth/device_sessions.h"

#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/json_read.h"
#include "net/backend.h"
#include "net/http_client_proxy.h"

namespace quillon::auth {

namespace {

core::JsonResult<DeviceSession> read_device_session(const core::JsonValue& v) {
  static constexpr std::string_view kFields[] = {"id",         "device_fingerprint", "device_name",
                                                 "last_verified", "created_at",      "is_current"};
  static const core::JsonRecordShape kShape{"struct DeviceSession", kFields, 0b111011, nullptr};
  DeviceSession d;
  std::string* strings[] = {&d.id, &d.device_fingerprint, nullptr, &d.last_verified, &d.created_at, nullptr};
  auto st = core::json_read_record(v, core::JsonForm::Text, kShape,
                                   [&](size_t i, const core::JsonValue& f) -> core::JsonStatus {
                                     if (i == 2) return core::json_store(d.device_name, core::json_opt_string(f));
                                     if (i == 5) return core::json_store(d.is_current, core::json_bool(f));
                                     return core::json_store(*strings[i], core::json_string(f));
                                   });
  if (!st) return std::move(st).take_error();
  return d;
}

core::JsonResult<SessionsResponse> read_sessions_response(const core::JsonValue& v) {
  static constexpr std::string_view kFields[] = {"success", "message", "sessions"};
  static const core::JsonRecordShape kShape{"struct SessionsResponse", kFields, 0b1, nullptr};
  SessionsResponse r;
  auto st = core::json_read_record(
      v, core::JsonForm::Text, kShape, [&](size_t i, const core::JsonValue& f) -> core::JsonStatus {
        if (i == 0) {
          auto b = core::json_bool(f);
          if (!b) return std::move(b).take_error();
          r.success = *b;
        } else if (i == 1) {
          auto s = core::json_opt_string(f);
          if (!s) return std::move(s).take_error();
          r.message = std::move(*s);
        } else if (!f.is_null()) {
          std::vector<DeviceSession> list;
          auto each = core::json_each_item(f, core::JsonForm::Text, [&](const core::JsonValue& e) -> core::JsonStatus {
            auto d = read_device_session(e);
            if (!d) return std::move(d).take_error();
            list.push_back(std::move(*d));
            return {};
          });
          if (!each) return each;
          r.sessions = std::move(list);
        }
        return {};
      });
  if (!st) return std::move(st).take_error();
  return r;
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
    nlohmann::ordered_json e;
    e["id"] = d.id;
    e["device_fingerprint"] = d.device_fingerprint;
    e["device_name"] = d.device_name ? nlohmann::ordered_json(*d.device_name) : nlohmann::ordered_json(nullptr);
    e["last_verified"] = d.last_verified;
    e["created_at"] = d.created_at;
    e["is_current"] = d.is_current;
    out.push_back(std::move(e));
  }
  return out;
}

core::Status auth_clear_other_sessions() {
  auto resp = sessions_api_call("clear_others");
  if (!resp) return core::err(resp.error());
  return {};
}

}  // namespace quillon::auth
