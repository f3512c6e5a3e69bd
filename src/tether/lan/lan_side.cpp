#include "tether/lan/lan_side.h"

#include <atomic>
#include <map>
#include <mutex>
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

std::mutex g_peers_mu;
std::map<std::string, LanSighting, std::less<>>& peers() {
  static auto* m = new std::map<std::string, LanSighting, std::less<>>();
  return *m;
}
std::mutex g_dialing_mu;
std::set<std::string>& dialing() {
  static auto* s = new std::set<std::string>();
  return *s;
}

std::mutex g_conn_mu;
std::map<std::string, LanConnection, std::less<>>& connections() {
  static auto* m = new std::map<std::string, LanConnection, std::less<>>();
  return *m;
}

std::function<void()> dial_function() {
  std::lock_guard g(g_state_mu);
  return state() ? state()->side.dial_pass : nullptr;
}

}  // namespace

uint64_t lan_generation() { return g_generation.load(); }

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

void tether_shutdown() {
  ++g_generation;
  std::optional<LanState> stopped;
  {
    std::lock_guard g(g_state_mu);
    stopped.swap(state());
  }
  if (!stopped) return;
  if (stopped->side.stop_discovery) stopped->side.stop_discovery();
  std::map<std::string, LanConnection, std::less<>> closed;
  {
    std::lock_guard g(g_conn_mu);
    closed.swap(connections());
  }
  for (auto& [fp, c] : closed)
    if (c.shutdown) c.shutdown();
  {
    std::lock_guard g(g_peers_mu);
    peers().clear();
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
    std::lock_guard g(g_peers_mu);
    for (auto& [id, s] : peers()) {
      s.last_attempt_ms.reset();
      s.failures = 0;
    }
  }
  lan_dial_pass();
}

std::optional<LanConnection> lan_connection(std::string_view fingerprint) {
  std::lock_guard g(g_conn_mu);
  auto it = connections().find(fingerprint);
  if (it == connections().end()) return std::nullopt;
  return it->second;
}

std::optional<LanSighting> lan_sighting(std::string_view key_id) {
  std::lock_guard g(g_peers_mu);
  auto it = peers().find(key_id);
  if (it == peers().end()) return std::nullopt;
  return it->second;
}

void lan_connection_put(const std::string& fingerprint, LanConnection c) {
  std::lock_guard g(g_conn_mu);
  connections()[fingerprint] = std::move(c);
}

void lan_sighting_put(const std::string& key_id, LanSighting s) {
  std::lock_guard g(g_peers_mu);
  peers()[key_id] = s;
}

}  // namespace quillon::tether
