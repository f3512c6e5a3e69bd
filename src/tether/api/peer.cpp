#include "tether/api/peer.h"

#include "core/json_record.h"
#include "tether/bidi.h"

namespace quillon::tether {

namespace {

namespace jk = core::json_kinds;
using enum core::JsonPresence;

constexpr core::JsonField<Peer> kPeerFields[] = {
    core::json_field<&Peer::device_fingerprint>("device_fingerprint", Required),
    core::json_field<&Peer::label>("label", Required),
    core::json_field<&Peer::pubkey>("pubkey", Required),
    core::json_field<&Peer::os>("os"),
    core::json_field<&Peer::announced_at>("announced_at"),
    core::json_field<&Peer::device_key>("device_key"),
    core::json_field<&Peer::key_cert>("key_cert"),
    core::json_field<&Peer::cert_at>("cert_at"),
};
constexpr core::JsonRecordShape<Peer> kPeer{"struct Peer", kPeerFields};

constexpr core::JsonField<PeersBody> kPeersBodyFields[] = {
    core::json_field<&PeersBody::peers, jk::List<jk::Record<kPeer>>>("peers", Required),
    core::json_field<&PeersBody::heartbeat_secs>("heartbeat_secs"),
};
constexpr core::JsonRecordShape<PeersBody> kPeersBody{"struct PeersBody", kPeersBodyFields};

}  // namespace

core::Result<PeersBody> peers_body_parse(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto body = core::json_read_new(*doc, core::JsonForm::Text, kPeersBody);
  if (!body) return core::err(core::json_error_text(body.error(), text));
  // A label is shown in the prompt, the status and every feedback: no
  // bidirectional control may reorder it there.
  for (auto& p : body->peers) p.label = tether_strip_bidi(p.label);
  return std::move(*body);
}

nlohmann::ordered_json peer_to_json(const Peer& p) {
  auto opt = [](const auto& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr); };
  return nlohmann::ordered_json{{"device_fingerprint", p.device_fingerprint},
                                {"label", p.label},
                                {"pubkey", p.pubkey},
                                {"os", p.os},
                                {"announced_at", opt(p.announced_at)},
                                {"device_key", opt(p.device_key)},
                                {"key_cert", opt(p.key_cert)},
                                {"cert_at", opt(p.cert_at)}};
}

}  // namespace quillon::tether
