#include "net/backend.h"

#include "core/json_read.h"
#include "net/backend_config.h"

namespace quillon::net {

core::Result<BackendReply> backend_post(const HttpClient& client, std::string_view function,
                                        std::string body_json, const HeaderList& extra_headers,
                                        std::string_view query) {
  const BackendConfig& cfg = backend_config();
  ClientRequest req;
  req.method = "POST";
  req.url = backend_function_url(function);
  if (!query.empty()) (req.url += "?") += query;
  req.headers = {{"apikey", cfg.anon_key},
                 {"Authorization", "Bearer " + cfg.anon_key},
                 {"Content-Type", "application/json"}};
  req.headers.insert(req.headers.end(), extra_headers.begin(), extra_headers.end());
  req.body = std::move(body_json);
  auto res = client.send(req);
  if (!res) return core::err("Network error: " + res.error());
  return BackendReply{res->status, std::move(res->body)};
}

std::optional<core::JsonValue> backend_reply_json(const BackendReply& reply) {
  auto v = core::parse_json(reply.body, core::JsonForm::Text);
  if (!v) return std::nullopt;
  return std::move(v).value();
}

std::string backend_unreadable_reply(int status) {
  if (status >= 200 && status <= 299) return std::string("Failed to parse response: ") + kUndecodableBody;
  return "Server error (" + http_status_text(status) + ")";
}

std::string backend_status_error(int status) { return "Server error: " + http_status_text(status); }

core::JsonResult<BackendEnvelope> backend_read_envelope(const core::JsonValue& v) {
  static constexpr std::string_view kFields[] = {"success", "message", "error_code"};
  static const core::JsonRecordShape kShape{"struct BackendEnvelope", kFields, 1, nullptr};
  BackendEnvelope e;
  auto st = core::json_read_record(v, core::JsonForm::Text, kShape,
                                   [&](size_t i, const core::JsonValue& f) -> core::JsonStatus {
                                     if (i == 0) {
                                       auto b = core::json_bool(f);
                                       if (!b) return std::move(b).take_error();
                                       e.success = *b;
                                       return {};
                                     }
                                     auto s = core::json_opt_string(f);
                                     if (!s) return std::move(s).take_error();
                                     (i == 1 ? e.message : e.error_code) = std::move(*s);
                                     return {};
                                   });
  if (!st) return std::move(st).take_error();
  return e;
}

}  // namespace quillon::net
