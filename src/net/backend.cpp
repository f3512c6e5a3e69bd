#include "net/backend.h"

#include "core/json_record.h"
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

namespace {
constexpr core::JsonField<BackendEnvelope> kEnvelopeFields[] = {
    core::json_field<&BackendEnvelope::success>("success", core::JsonPresence::Required),
    core::json_field<&BackendEnvelope::message>("message"),
    core::json_field<&BackendEnvelope::error_code>("error_code"),
};
constexpr core::JsonRecordShape<BackendEnvelope> kEnvelope{"struct BackendEnvelope", kEnvelopeFields};
}  // namespace

core::JsonResult<BackendEnvelope> backend_read_envelope(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kEnvelope);
}

}  // namespace quillon::net
