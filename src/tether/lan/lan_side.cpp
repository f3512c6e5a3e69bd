#include "tether/lan/lan_side.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "app/logger.h"
#include "tether/mod/status.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

struct LanState {
  LanSide side;
  uint64_t generation = 0;
};

std::atomic<uint64_t> g_generation{0};

std::mutex g_state_mu;
std::optional<LanState>& state() {
  static auto* s = new std::optional<LanState>();
  return *s;
}

std::mutex g_dialing_mu;
std::set<std::string>& dialing() {
  static auto* s = new std::set<std::string>();
  return *s;
}

using ConnectionTable = std::map<std::string, std::shared_ptr<LanConnection>, std::less<>>;
std::mutex g_conn_mu;
ConnectionTable& connections() {
  static auto* m = new ConnectionTable();
  return *m;
}

std::function<void()> dial_function() {
  std::lock_guard g(g_state_mu);
  return state() ? state()->side.dial_pass : nullptr;
}

}  // namespace

LanPeerTable& lan_peer_table() {
  static auto* t = new LanPeerTable();
  return *t;
}

uint64_t lan_generation() { return g_generation.load(); }

size_t lan_sightings_cap(LanSightings& entries, std::string_view keep, const std::set<std::string>& paired) {
  auto unpaired = [&](const auto& entry) { return !paired.count(entry.first); };
  size_t over = static_cast<size_t>(std::count_if(entries.begin(), entries.end(), unpaired));
  size_t dropped = 0;
  while (over > kMaxUnpairedSightings) {
    auto oldest = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (!unpaired(*it) || it->first == keep) continue;
      if (oldest == entries.end() || it->second.first_seen < oldest->second.first_seen) oldest = it;
    }
    if (oldest == entries.end()) break;
    entries.erase(oldest);
    --over;
    ++dropped;
  }
  return dropped;
}

core::Status lan_side_start(const SessionKeysPtr& keys) {
  if (lan_side_running_with(keys)) return core::ok_status();
  tether_shutdown();
  const uint64_t gen = lan_generation();
  auto parts = tether_parts();
  auto side = parts.lan_start ? parts.lan_start(keys, gen) : core::err("no LAN side");
  if (!side) return core::err(side.error());
  std::lock_guard g(g_state_mu);
  state() = LanState{std::move(*side), gen};
  return core::ok_status();
}

bool lan_side_running() {
  std::lock_guard g(g_state_mu);
  return state().has_value();
}

bool lan_side_running_with(const SessionKeysPtr& keys) {
  std::lock_guard g(g_state_mu);
  return state() && state()->side.keys == keys;
}

std::optional<LanSnapshot> lan_state_snapshot() {
  std::lock_guard g(g_state_mu);
  if (!state()) return std::nullopt;
  return LanSnapshot{state()->side.own_key_id, state()->side.keys, state()->generation};
}

std::optional<std::string> lan_advertised_ipv4(uint64_t generation) {
  std::lock_guard g(g_state_mu);
  if (!state() || state()->generation != generation) return std::nullopt;
  return state()->side.advertised_ipv4;
}

void tether_shutdown() {
  ++g_generation;
  std::optional<LanState> stopped;
  {
    std::lock_guard g(g_state_mu);
    stopped.swap(state());
  }
  if (!stopped) return;
  if (stopped->side.stop_discovery) stopped->side.stop_discovery();
  ConnectionTable closed;
  {
    std::lock_guard g(g_conn_mu);
    closed.swap(connections());
  }
  for (auto& [fp, c] : closed) c->shutdown();
  {
    auto& t = lan_peer_table();
    std::lock_guard g(t.mu);
    t.entries.clear();
  }
  {
    std::lock_guard g(g_dialing_mu);
    dialing().clear();
  }
  app::session_log_line(app::LogLevel::Info, "tether",
                        "LAN down (gen " + std::to_string(stopped->generation) + ", closed " +
                            std::to_string(closed.size()) + " connection(s))");
  tether_emit_status();
}

void lan_dial_pass() {
  if (auto dial = dial_function()) dial();
}

void lan_redial_now() {
  if (!lan_side_running()) return;
  {
    auto& t = lan_peer_table();
    std::lock_guard g(t.mu);
    for (auto& [id, s] : t.entries) {
      s.last_attempt.reset();
      s.failures = 0;
    }
  }
  lan_dial_pass();
}

std::shared_ptr<LanConnection> lan_connection(std::string_view fingerprint) {
  std::lock_guard g(g_conn_mu);
  auto it = connections().find(fingerprint);
  return it == connections().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<LanConnection>> lan_connections() {
  std::lock_guard g(g_conn_mu);
  std::vector<std::shared_ptr<LanConnection>> out;
  for (const auto& [fp, c] : connections()) out.push_back(c);
  return out;
}

std::optional<LanSighting> lan_sighting(std::string_view key_id) {
  auto& t = lan_peer_table();
  std::lock_guard g(t.mu);
  auto it = t.entries.find(key_id);
  if (it == t.entries.end()) return std::nullopt;
  return it->second;
}

void lan_sighting_put(const std::string& key_id, LanSighting s) {
  auto& t = lan_peer_table();
  std::lock_guard g(t.mu);
  t.entries[key_id] = std::move(s);
}

bool lan_connection_enter(const std::shared_ptr<LanConnection>& c,
                          const std::function<bool(const LanConnection& existing)>& keep_existing,
                          std::shared_ptr<LanConnection>& replaced) {
  std::lock_guard g(g_conn_mu);
  auto& slot = connections()[c->device_fingerprint()];
  if (slot && keep_existing(*slot)) return false;
  replaced = std::exchange(slot, c);
  return true;
}

bool lan_connection_remove(const std::string& fingerprint, uint64_t serial) {
  std::lock_guard g(g_conn_mu);
  auto it = connections().find(fingerprint);
  if (it == connections().end() || it->second->serial() != serial) return false;
  connections().erase(it);
  return true;
}

bool lan_dialing_insert(const std::string& key_id) {
  std::lock_guard g(g_dialing_mu);
  return dialing().insert(key_id).second;
}

void lan_dialing_erase(const std::string& key_id) {
  std::lock_guard g(g_dialing_mu);
  dialing().erase(key_id);
}

}  // namespace quillon::tether
