#include "tether/mod/status.h"

#include "core/env.h"
#include "core/utf8.h"
#include "platform/macos/system/computer_name.h"
#include "tether/identity/device_identity.h"
#include "tether/lan/lan_side.h"
#include "tether/pairs/registry.h"
#include "tether/mod/runtime.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

constexpr size_t kHostNameMax = 255;
constexpr const char* kRelayStates[] = {"off", "connecting", "connected", "error"};

std::string trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = core::utf8_space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back over one character and test it.
    const size_t start = core::utf8_char_start(s, end - 1, begin);
    if (core::utf8_space_at(s, start) != end - start) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

nlohmann::ordered_json opt_text(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json lan_state(const Peer& peer) {
  nlohmann::ordered_json j;
  j["deviceFingerprint"] = peer.device_fingerprint;
  if (auto c = lan_connection(peer.device_fingerprint)) {
    j["connected"] = true;
    auto rtt = c->rtt_ms();
    j["rttMs"] = rtt ? nlohmann::ordered_json(*rtt) : nlohmann::ordered_json(nullptr);
    j["onLan"] = true;
    j["awaitingPeer"] = false;
    return j;
  }
  j["connected"] = false;
  j["rttMs"] = nullptr;
  std::optional<LanSighting> seen;
  if (auto key = tether_key_decode(peer.pubkey)) seen = lan_sighting(tether_key_id(*key));
  j["onLan"] = seen.has_value();
  j["awaitingPeer"] = seen && seen->awaiting_peer && tether_peer_trusted(peer.device_fingerprint);
  return j;
}

}  // namespace

std::string tether_own_label() {
  std::string label;
  if (auto name = platform::macos::computer_name(); name && !name->empty()) {
    label = *name;
  } else if (auto host = core::env().host_name();
             host && !host->empty() && host->size() <= kHostNameMax && core::utf8_valid(*host)) {
    label = *host;
  } else {
    label = "LocalHost";
  }
  label = trim(label);
  return label.empty() ? "this device" : label;
}

nlohmann::ordered_json tether_status_build() {
  const auto peers = tether_peers_snapshot();
  auto peer_list = nlohmann::ordered_json::array();
  auto lan = nlohmann::ordered_json::array();
  auto pairing = nlohmann::ordered_json::array();
  auto pinned = nlohmann::ordered_json::array();
  for (const auto& p : peers) {
    peer_list.push_back(peer_to_json(p));
    lan.push_back(lan_state(p));
    pairing.push_back(pairing_state_name(tether_pair_state(p)));
    auto key = tether_pinned_key(p.device_fingerprint);
    pinned.push_back(opt_text(key ? tether_key_fingerprint(*key) : std::nullopt));
  }
  auto saved = nlohmann::ordered_json::array();
  for (const auto& [fp, e] : tether_peer_list()) {
    saved.push_back(nlohmann::ordered_json{
        {"deviceFingerprint", fp},
        {"label", e.label},
        {"os", e.os},
        {"decision", pair_decision_name(e.decision)},
        {"keyNumber", opt_text(e.deviceKey ? tether_key_fingerprint(*e.deviceKey) : std::nullopt)}});
  }
  std::optional<std::string> own;
  if (auto id = tether_identity_cached()) own = tether_key_fingerprint(tether_key_text(id->public_key));
  const uint8_t relay = tether_relay_state();

  nlohmann::ordered_json s;
  s["enabled"] = tether_available();
  s["announced"] = tether_announced();
  s["deviceLabel"] = tether_own_label();
  s["peers"] = std::move(peer_list);
  s["lan"] = std::move(lan);
  s["pairing"] = std::move(pairing);
  s["pairsLoaded"] = tether_pairs_loaded();
  s["saved"] = std::move(saved);
  s["relay"] = kRelayStates[relay < 4 ? relay : 0];
  s["ownKeyNumber"] = opt_text(own);
  s["pinnedKeyNumbers"] = std::move(pinned);
  s["lastError"] = opt_text(tether_last_error());
  return s;
}

void tether_emit_status() {
  auto parts = tether_parts();
  if (!parts.app_running || !parts.app_running() || !parts.emit_to_all) return;
  parts.emit_to_all("tether-status", tether_status_build());
}

}  // namespace quillon::tether
