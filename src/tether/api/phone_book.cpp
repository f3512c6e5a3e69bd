#include "tether/api/phone_book.h"

#include <nlohmann/json.hpp>

#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/json_record.h"
#include "net/backend_config.h"
#include "net/http_client.h"
#include "net/http_client_proxy.h"

namespace quillon::tether {

namespace {

struct Envelope {
  std::optional<bool> success;
  std::optional<std::string> error_code;
  std::optional<std::string> message;
};
constexpr core::JsonField<Envelope> kEnvelopeFields[] = {
    core::json_field<&Envelope::success>("success"),
    core::json_field<&Envelope::error_code>("error_code"),
    core::json_field<&Envelope::message>("message"),
};
constexpr core::JsonRecordShape<Envelope> kEnvelope{"struct Envelope", kEnvelopeFields};

std::string malformed(std::string_view detail) { return "malformed response: " + std::string(detail); }

}  // namespace

std::string tether_api_request_body(std::string_view session_token, std::string_view device_fingerprint,
                                    std::string_view action, const std::optional<AnnounceFields>& announce) {
  nlohmann::ordered_json body;
  body["session_token"] = session_token;
  body["device_fingerprint"] = device_fingerprint;
  body["action"] = action;
  if (announce) {
    body["lan_pubkey"] = announce->lan_pubkey;
    body["lan_label"] = announce->lan_label;
  }
  body["os"] = "macos";
  if (announce && announce->cert) {
    body["device_key"] = announce->cert->device_key;
    body["key_cert"] = announce->cert->key_cert;
    body["cert_at"] = announce->cert->cert_at;
  }
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

core::Result<ApiReply> tether_api_post(std::string_view action, const std::optional<AnnounceFields>& announce) {
  auto token = auth::session_token_current();
  if (!token) return core::err(kInvalidSession);
  const std::string fingerprint = auth::device_fingerprint();
  auto client = net::http_client_with_proxy("[Tether]");
  if (!client) return core::err("network: " + client.error());
  const auto& cfg = net::backend_config();
  net::ClientRequest req;
  req.method = "POST";
  req.url = net::backend_function_url(kTetherFunction);
  req.headers = {{"apikey", cfg.anon_key},
                 {"Authorization", "Bearer " + cfg.anon_key},
                 {"Content-Type", "application/json"}};
  req.body = tether_api_request_body(*token, fingerprint, action, announce);
  req.timeout = kPhoneBookTimeout;
  auto res = (*client)->send(req);
  if (!res) return core::err("network: " + res.error());
  return ApiReply{res->status, std::move(res->body)};
}

core::Status tether_api_error(int status, std::string_view body) {
  auto doc = core::parse_json(body, core::JsonForm::Text);
  if (!doc) return core::err(malformed("(" + std::to_string(status) + ") " + core::json_error_text(doc.error(), body)));
  if (!doc->is_object())
    return core::err(malformed("(" + std::to_string(status) + ") " +
                               core::json_invalid_type(*doc, "struct Envelope").message));
  auto env = core::json_read_new(*doc, core::JsonForm::Text, kEnvelope);
  if (!env) return core::err(malformed("(" + std::to_string(status) + ") " + core::json_error_text(env.error(), body)));
  if (env->success.value_or(false) && status >= 200 && status < 300) return {};
  if (env->error_code == "INVALID_SESSION") return core::err(kInvalidSession);
  return core::err("server " + std::to_string(status) + " " + env->error_code.value_or("-") + ": " +
                   env->message.value_or(""));
}

core::Result<PeersBody> tether_api_parse_peers(int status, std::string_view body) {
  if (auto st = tether_api_error(status, body); !st) return core::err(st.error());
  auto peers = peers_body_parse(body);
  if (!peers) return core::err(malformed(peers.error()));
  return peers;
}

core::Result<PeersBody> tether_fetch_peers() {
  auto reply = tether_api_post("peers");
  if (!reply) return core::err(reply.error());
  return tether_api_parse_peers(reply->status, reply->body);
}

}  // namespace quillon::tether
