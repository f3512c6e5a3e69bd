#include "tether/relay/relay_receive.h"

#include "auth/device_fingerprint.h"
#include "tether/identity/certificate.h"
#include "tether/identity/key_text.h"
#include "tether/inbox/inbox_service.h"
#include "tether/mod/runtime.h"
#include "tether/pairs/registry.h"
#include "tether/push/push.h"

namespace quillon::tether {

RelayDispatchContext tether_relay_dispatch_context() {
  RelayDispatchContext c;
  c.available = tether_available;
  c.paired = tether_registry_is_known;
  c.keys = tether_session_keys;
  c.own_id = [] { return auth::device_fingerprint(); };
  c.sender_key = [](std::string_view fingerprint) -> std::optional<noise::Key> {
    for (const auto& p : tether_peers_snapshot()) {
      if (p.device_fingerprint != fingerprint) continue;
      if (!pair_trusted(tether_pair_state_compute(p))) return std::nullopt;
      return tether_key_decode(p.pubkey);
    }
    return std::nullopt;
  };
  c.refresh_peers = [] { (void)tether_peers_refresh(); };
  c.now_ms = tether_now_ms;
  c.seen = &tether_relay_seen_ids();
  c.deliver = [](const std::string& from, std::string text) { tether_inbox_store(from, std::move(text)); };
  return c;
}

RelayDispatchOutcome tether_relay_receive(const std::string& from, std::string_view ct) {
  return tether_relay_dispatch(tether_relay_dispatch_context(), from, ct);
}

}  // namespace quillon::tether
