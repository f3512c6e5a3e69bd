#include "tether/mod/runtime.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/clock.h"
#include "settings/store/settings_store.h"
#include "tether/api/phone_book.h"
#include "tether/identity/device_identity.h"
#include "tether/inbox/inbox_service.h"
#include "tether/push/drop_router.h"
#include "tether/push/file_service.h"
#include "tether/push/push.h"
#include "tether/noise/handshake.h"
#include "tether/pairs/registry.h"
#include "tether/prompt/prompt.h"
#include "tether/mod/status.h"
#include "tether/tether_parts.h"
#include "zcrypt/key_slot.h"

namespace quillon::tether {

namespace {

constexpr const char* kTarget = "tether";

std::atomic<uint64_t> g_generation{0};
std::atomic<bool> g_announced{false};
std::atomic<int64_t> g_last_announce{0};
std::atomic<int64_t> g_retry_not_before{0};
std::atomic<bool> g_run_in_progress{false};
std::atomic<bool> g_rerun{false};
std::atomic<bool> g_ticker_started{false};
// Set once at a clean exit: nothing starts any more.
std::atomic<bool> g_exiting{false};

std::atomic<uint64_t> g_relay_generation{0};
std::atomic<bool> g_relay_running{false};
std::mutex g_relay_state_mu;
uint8_t g_relay_state = 0;

std::mutex g_keys_mu;
SessionKeysPtr& keys_slot() {
  static auto* k = new SessionKeysPtr();
  return *k;
}

std::mutex g_peers_mu;
std::vector<Peer>& peer_table() {
  static auto* p = new std::vector<Peer>();
  return *p;
}

std::mutex g_error_mu;
std::optional<std::string>& last_error() {
  static auto* e = new std::optional<std::string>();
  return *e;
}

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, kTarget, text); }

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
}

void set_last_error(std::optional<std::string> e) {
  std::lock_guard g(g_error_mu);
  last_error() = std::move(e);
}

// Replaces the peer table; whether the list differs from the old one.
bool replace_peers(std::vector<Peer> peers) {
  std::lock_guard g(g_peers_mu);
  bool changed = peers != peer_table();
  peer_table() = std::move(peers);
  return changed;
}

// The session key pair, made on first use; the error of a failed creation.
core::Result<SessionKeysPtr> session_keys_ensure() {
  std::lock_guard g(g_keys_mu);
  if (keys_slot()) return keys_slot();
  auto protocol = noise::protocol_from_name(noise::kProtocolIK);
  if (!protocol) return core::err("noise params: " + protocol.error());
  auto kp = noise::dh_generate();
  if (!kp) return core::err("keypair: " + kp.error());
  auto keys = std::make_shared<SessionKeyPair>();
  keys->keys = *kp;
  kp->wipe();
  keys_slot() = keys;
  log(app::LogLevel::Info, "session key pair generated");
  return SessionKeysPtr(keys);
}

void start_ticker_once() {
  if (g_ticker_started.exchange(true)) return;
  auto parts = tether_parts();
  core::Status st = parts.start_ticker ? parts.start_ticker(kTickerPeriod, [] { tether_reconcile(false); })
                                       : core::err("no run time");
  if (!st) {
    g_ticker_started = false;
    log(app::LogLevel::Error, "ticker could not start: " + st.error());
  }
}

// The last step of every run.
void finish_run(uint64_t generation, bool enabled) {
  g_run_in_progress = false;
  const bool own = g_generation.load() == generation;
  if (g_rerun.exchange(false) && own) {
    tether_reconcile(true);
  } else if (own && tether_available() != enabled) {
    tether_reconcile(true);
  }
}

void withdraw(uint64_t generation) {
  auto reply = tether_api_post("withdraw");
  core::Status outcome = reply ? tether_api_error(reply->status, reply->body) : core::err(reply.error());
  if (g_generation.load() != generation) return;
  if (outcome) {
    g_announced = false;
    g_retry_not_before = 0;
    replace_peers({});
    set_last_error(std::nullopt);
    log(app::LogLevel::Info, "withdrawn");
  } else {
    g_retry_not_before = now_seconds() + kRetryBackoffSeconds;
    log(app::LogLevel::Warn, "withdraw failed: " + outcome.error());
    set_last_error(outcome.error());
  }
  tether_emit_status();
}

// Starts the LAN side with this run's key pair unless it already runs with it.
void lan_in_line(const SessionKeysPtr& keys) {
  if (auto st = lan_side_start(keys); !st) log(app::LogLevel::Error, "LAN start failed: " + st.error());
}

void announce(uint64_t generation) {
  auto keys = session_keys_ensure();
  if (!keys) {
    log(app::LogLevel::Error, "key generation failed: " + keys.error());
    set_last_error(keys.error());
    return;
  }
  AnnounceFields fields;
  fields.lan_pubkey = tether_key_text((*keys)->keys.public_key);
  fields.lan_label = tether_own_label();
  if (auto identity = tether_identity_load()) {
    auto cert = tether_cert_make(*identity, auth::device_fingerprint(), (*keys)->keys.public_key, tether_now_ms());
    if (cert) fields.cert = std::move(*cert);
  }
  const bool had_cert = fields.cert.has_value();

  auto reply = tether_api_post("announce", fields);
  core::Result<PeersBody> peers = reply ? tether_api_parse_peers(reply->status, reply->body) : core::err(reply.error());
  if (g_generation.load() != generation) return;
  if (!peers) {
    g_retry_not_before = now_seconds() + kRetryBackoffSeconds;
    log(app::LogLevel::Warn, "announce failed: " + peers.error());
    set_last_error(peers.error());
    tether_emit_status();
    return;
  }
  const bool first = !g_announced.exchange(true);
  g_retry_not_before = 0;
  g_last_announce = now_seconds();
  const size_t count = peers->peers.size();
  const bool peers_changed = replace_peers(std::move(peers->peers));
  set_last_error(std::nullopt);
  if (first || peers_changed) {
    log(app::LogLevel::Info, "announced: peers=" + std::to_string(count));
  } else if (app::log_enabled(app::LogLevel::Debug)) {
    log(app::LogLevel::Debug, "heartbeat: peers=" + std::to_string(count));
  }
  if (!had_cert && zcrypt::zcrypt_key_present()) g_rerun = true;

  bool pairs_changed = false;
  if (!tether_pairs_loaded()) pairs_changed = tether_pairs_load();
  if (tether_pair_check(tether_peers_snapshot())) pairs_changed = true;
  lan_in_line(*keys);
  tether_start_transports();
  if (pairs_changed || peers_changed) lan_dial_pass();
  // The first success also turns `announced` on, which the status shows.
  if (pairs_changed || peers_changed || first) tether_emit_status();
  tether_prompt_update();
}

}  // namespace

bool tether_available() {
  if (!auth::session_verified_recently()) return false;
  auto s = settings::settings_snapshot();
  return s && (*s)->tetherEnabled;
}

void tether_reconcile(bool force) {
  if (g_exiting.load()) return;
  const bool available = tether_available();
  tether_start_transports();
  if (!available) {
    tether_shutdown();
    tether_prompt_close();
    tether_inbox_clear();
    tether_transfers_reset();
  }
  const int64_t now = now_seconds();
  if (available) {
    start_ticker_once();
    if (!force && g_announced.load() && now - g_last_announce.load() <= kAnnounceFreshSeconds) return;
  } else {
    if (!g_announced.load()) return;
    if (!auth::session_verified_recently()) return;
  }
  if (!force && now < g_retry_not_before.load()) return;
  bool expected = false;
  if (!g_run_in_progress.compare_exchange_strong(expected, true)) return;
  const uint64_t generation = g_generation.load();
  auto parts = tether_parts();
  core::Status st = parts.spawn ? parts.spawn([generation, available] { tether_main_task(generation, available); })
                                : core::err("no run time");
  if (!st) {
    g_run_in_progress = false;
    log(app::LogLevel::Error, "tether run could not start: " + st.error());
  }
}

void tether_main_task(uint64_t generation, bool enabled) {
  if (enabled) announce(generation);
  else withdraw(generation);
  finish_run(generation, enabled);
}

void tether_start_transports() {
  if (g_exiting.load()) return;
  if (tether_available() && tether_relay_enabled() && tether_session_keys()) {
    if (g_relay_running.exchange(true)) return;
    const uint64_t gen = g_relay_generation.load();
    // The exit sets its flag before it moves the generation on: a task of a
    // generation read after that would never be told to end.
    if (g_exiting.load()) {
      g_relay_running = false;
      return;
    }
    auto parts = tether_parts();
    auto run = parts.relay_run;
    core::Status st = parts.spawn && run ? parts.spawn([run, gen] {
      run(gen);
      g_relay_running = false;
      // A start refused while this task was still winding down takes
      // effect now.
      if (g_relay_generation.load() != gen) tether_start_transports();
    })
                                         : core::err("no run time");
    if (!st) {
      g_relay_running = false;
      log(app::LogLevel::Error, "relay could not start: " + st.error());
    }
    return;
  }
  tether_relay_stop();
}

void tether_relay_stop() {
  ++g_relay_generation;
  uint8_t was = 0;
  {
    std::lock_guard g(g_relay_state_mu);
    was = std::exchange(g_relay_state, uint8_t{0});
  }
  if (auto stop = tether_parts().relay_stop) stop();
  if (was != 0) {
    log(app::LogLevel::Info, "relay: stopped");
    tether_emit_status();
  }
}

void tether_stop_for_exit() {
  g_exiting = true;
  tether_relay_stop();
}

void tether_reset_all() {
  ++g_generation;
  tether_shutdown();
  tether_relay_stop();
  tether_relay_session().clear();
  tether_relay_seen_ids().clear();
  g_announced = false;
  g_last_announce = 0;
  g_retry_not_before = 0;
  replace_peers({});
  set_last_error(std::nullopt);
  {
    std::lock_guard g(g_keys_mu);
    keys_slot().reset();
  }
  tether_identity_cache_clear();
  tether_registry_clear();
  tether_prompt_close();
  tether_inbox_clear();
  tether_drop_reset();
  tether_transfers_reset();
}

void tether_redial_now() { lan_redial_now(); }

void tether_zcrypt_key_arrived() {
  if (!tether_available() || tether_pairs_loaded()) return;
  if (tether_pairs_load()) {
    (void)tether_pair_check(tether_peers_snapshot());
    tether_redial_now();
    tether_emit_status();
    tether_prompt_update();
  }
  g_rerun = true;
  tether_reconcile(true);
}

core::Result<nlohmann::ordered_json> tether_peers_refresh() {
  const bool available = tether_available();
  if (available && g_announced.load()) {
    const uint64_t generation = g_generation.load();
    auto peers = tether_fetch_peers();
    if (!peers) {
      set_last_error(peers.error());
      return core::err(peers.error());
    }
    if (g_generation.load() == generation) {
      replace_peers(std::move(peers->peers));
      set_last_error(std::nullopt);
      (void)tether_pair_check(tether_peers_snapshot());
      lan_dial_pass();
      tether_emit_status();
      tether_prompt_update();
    }
  } else if (available) {
    tether_reconcile(true);
  }
  return tether_status_build();
}

SessionKeysPtr tether_session_keys() {
  std::lock_guard g(g_keys_mu);
  return keys_slot();
}

std::vector<Peer> tether_peers_snapshot() {
  std::lock_guard g(g_peers_mu);
  return peer_table();
}

std::optional<std::string> tether_last_error() {
  std::lock_guard g(g_error_mu);
  return last_error();
}

bool tether_announced() { return g_announced.load(); }
uint64_t tether_generation() { return g_generation.load(); }
uint8_t tether_relay_state() {
  std::lock_guard g(g_relay_state_mu);
  return g_relay_state;
}

void tether_relay_state_set(uint64_t generation, uint8_t code) {
  if (generation != g_relay_generation.load()) return;
  bool changed = false;
  {
    std::lock_guard g(g_relay_state_mu);
    if (generation != g_relay_generation.load()) return;
    changed = std::exchange(g_relay_state, code) != code;
  }
  if (changed) tether_emit_status();
}
uint64_t tether_relay_generation() { return g_relay_generation.load(); }

bool tether_peer_trusted(std::string_view fingerprint) {
  auto peers = tether_peers_snapshot();
  for (const auto& p : peers)
    if (p.device_fingerprint == fingerprint) return pair_trusted(tether_pair_state_compute(p));
  return false;
}

void tether_runtime_reset_for_testing() {
  tether_reset_all();
  g_ticker_started = false;
  g_exiting = false;
  g_run_in_progress = false;
  g_rerun = false;
  {
    std::lock_guard g(g_relay_state_mu);
    g_relay_state = 0;
  }
}

}  // namespace quillon::tether
