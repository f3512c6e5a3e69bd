#include "sync/sync_services.h"

#include <mutex>

namespace quillon::sync {

namespace {

struct Slot {
  std::mutex mu;
  SyncServices services;
};
Slot& slot() {
  static Slot s;
  return s;
}

}  // namespace

const std::vector<std::string>& required_after_clean_pass() {
  static const std::vector<std::string> kNames = {"login_autorun", "zcrypt_key_tasks", "tether_reconcile",
                                                  "notes_images_sync_kick", "overlay_prewarm"};
  return kNames;
}

void sync_services_connect(SyncServices services) {
  std::lock_guard g(slot().mu);
  slot().services = std::move(services);
}

SyncServices sync_services() {
  std::lock_guard g(slot().mu);
  return slot().services;
}

std::vector<std::string> sync_services_missing() {
  const SyncServices s = sync_services();
  std::vector<std::string> out;
  auto need = [&out](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(s.settings_flags), "settings_flags");
  need(bool(s.settings_default_json), "settings_default_json");
  need(bool(s.time_saved_take_pending), "time_saved_take_pending");
  need(bool(s.time_saved_add), "time_saved_add");
  need(bool(s.session_verified_recently), "session_verified_recently");
  need(bool(s.credentials), "credentials");
  need(bool(s.device_fingerprint), "device_fingerprint");
  need(bool(s.sign_out_local_cleanup), "sign_out_local_cleanup");
  need(bool(s.emitter), "emitter");
  need(bool(s.ownership_check), "ownership_check");
  need(bool(s.zc_container_latched), "zc_container_latched");
  need(bool(s.zc_container_latch), "zc_container_latch");
  need(bool(s.zc_gate_open), "zc_gate_open");
  need(bool(s.seal_purge_clean), "seal_purge_clean");
  need(bool(s.plaintext_purge_check), "plaintext_purge_check");
  // The clean-pass tasks: each required one present and runnable, in order.
  size_t at = 0;
  for (const auto& name : required_after_clean_pass()) {
    while (at < s.after_clean_pass.size() && s.after_clean_pass[at].name != name) ++at;
    if (at == s.after_clean_pass.size() || !s.after_clean_pass[at].run) {
      out.push_back("after_clean_pass: " + name);
      at = 0;
    }
  }
  return out;
}

}  // namespace quillon::sync
