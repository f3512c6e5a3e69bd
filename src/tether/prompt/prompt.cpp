#include "tether/prompt/prompt.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "app/logger.h"
#include "core/thread_group.h"
#include "core/utf8.h"
#include "settings/store/settings_store.h"
#include "tether/identity/key_text.h"
#include "tether/lan/lan_side.h"
#include "tether/pairs/registry.h"
#include "tether/mod/runtime.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

constexpr const char* kTarget = "tether";

std::mutex g_current_mu;
// Each update's window work runs on its own worker; only the newest update's
// worker acts, one at a time, so an earlier close cannot land after a later
// show (or the other way round).
std::atomic<uint64_t> g_show_gen{0};
std::mutex g_show_mu;
std::optional<std::string>& current() {
  static auto* c = new std::optional<std::string>();
  return *c;
}

std::mutex g_pick_mu;
std::shared_ptr<const PickRequest>& pick_slot() {
  static auto* p = new std::shared_ptr<const PickRequest>();
  return *p;
}

core::ThreadGroup& workers() {
  static auto* g = new core::ThreadGroup("tether-prompt");
  return *g;
}

bool pick_pending() {
  std::lock_guard g(g_pick_mu);
  return pick_slot() != nullptr;
}

nlohmann::ordered_json pick_view(const PickRequest& r) {
  auto targets = nlohmann::ordered_json::array();
  for (const auto& t : r.targets) {
    targets.push_back(nlohmann::ordered_json{{"letter", t.letter},
                                             {"deviceFingerprint", t.device_fingerprint},
                                             {"label", t.label},
                                             {"os", t.os},
                                             {"onLan", lan_connection(t.device_fingerprint) != nullptr}});
  }
  const bool text = r.kind == PickRequest::Kind::Text;
  bool relay = false;
  if (text)
    if (auto s = settings::settings_snapshot()) relay = (*s)->tetherRelayEnabled;
  nlohmann::ordered_json v;
  v["kind"] = "pick";
  v["targets"] = std::move(targets);
  v["chars"] = text ? core::utf8_char_count(r.text) : 0;
  v["relay"] = relay;
  v["files"] = text ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(tether_files_count_text(r.files));
  return v;
}

}  // namespace

std::vector<Peer> tether_prompt_candidates() {
  std::vector<Peer> out;
  if (!tether_available() || !tether_pairs_loaded()) return out;
  for (auto& p : tether_peers_snapshot()) {
    auto state = tether_pair_state(p);
    if (state == PairingState::Pending || state == PairingState::Changed) out.push_back(std::move(p));
  }
  return out;
}

void tether_prompt_update() {
  const bool picking = pick_pending();
  const auto candidates = tether_prompt_candidates();
  std::optional<std::string> device;
  {
    std::lock_guard g(g_current_mu);
    auto& cur = current();
    const bool still = cur && std::any_of(candidates.begin(), candidates.end(),
                                          [&](const Peer& p) { return p.device_fingerprint == *cur; });
    if (!still) cur = candidates.empty() ? std::nullopt : std::optional(candidates.front().device_fingerprint);
    device = cur;
  }
  auto parts = tether_parts();
  if (!parts.app_running || !parts.app_running()) return;
  const bool show = device.has_value() || picking;
  const uint64_t gen = ++g_show_gen;
  if (auto st = workers().spawn([device, show, picking, gen] {
        std::lock_guard g(g_show_mu);
        if (gen == g_show_gen.load()) tether_prompt_show(device, show, picking);
      });
      !st)
    app::session_log_line(app::LogLevel::Error, kTarget, "prompt worker could not start: " + st.error());
}

void tether_prompt_show(const std::optional<std::string>& device, bool show, bool picking) {
  auto ops = tether_parts().prompt_window;
  if (!show) {
    if (ops.close) ops.close();
    return;
  }
  if (!ops.open) return;
  auto visible = ops.open();
  if (!visible) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "prompt window unavailable: " + visible.error());
    return;
  }
  if (!*visible) {
    if (device && !picking)
      app::session_log_line(app::LogLevel::Info, kTarget, "pairing prompt for " + tether_short_id(*device));
    if (ops.bring_up) ops.bring_up();
  } else if (picking && ops.focus) {
    ops.focus();
  }
  if (ops.notify) ops.notify();
}

void tether_prompt_close() {
  {
    std::lock_guard g(g_pick_mu);
    pick_slot().reset();
  }
  {
    std::lock_guard g(g_current_mu);
    current().reset();
  }
  auto parts = tether_parts();
  if (parts.app_running && parts.app_running() && parts.prompt_window.close) parts.prompt_window.close();
}

nlohmann::ordered_json tether_prompt_view() {
  std::shared_ptr<const PickRequest> pick;
  {
    std::lock_guard g(g_pick_mu);
    pick = pick_slot();
  }
  if (pick) return pick_view(*pick);
  std::optional<std::string> device;
  {
    std::lock_guard g(g_current_mu);
    device = current();
  }
  if (!device) return nullptr;
  const auto candidates = tether_prompt_candidates();
  auto it = std::find_if(candidates.begin(), candidates.end(),
                         [&](const Peer& p) { return p.device_fingerprint == *device; });
  if (it == candidates.end()) return nullptr;
  nlohmann::ordered_json v;
  v["kind"] = "pair";
  v["deviceFingerprint"] = it->device_fingerprint;
  v["label"] = it->label;
  v["os"] = it->os;
  v["queued"] = candidates.size() - 1;
  v["changed"] = tether_pair_state(*it) == PairingState::Changed;
  return v;
}

void tether_pick_request_put(std::shared_ptr<const PickRequest> request) {
  std::lock_guard g(g_pick_mu);
  pick_slot() = std::move(request);
}

std::shared_ptr<const PickRequest> tether_pick_request_take() {
  std::lock_guard g(g_pick_mu);
  return std::exchange(pick_slot(), nullptr);
}

std::shared_ptr<const PickRequest> tether_pick_request_take_if(uint64_t pick_id) {
  std::lock_guard g(g_pick_mu);
  if (!pick_slot() || pick_slot()->pick_id != pick_id) return nullptr;
  return std::exchange(pick_slot(), nullptr);
}

std::string tether_files_count_text(const std::vector<std::string>& paths) {
  if (paths.size() == 1) {
    auto name = std::filesystem::path(paths[0]).filename().string();
    return name.empty() ? "1 item" : name;
  }
  return std::to_string(paths.size()) + " items";
}

std::optional<std::string> tether_prompt_current() {
  std::lock_guard g(g_current_mu);
  return current();
}

core::ThreadGroup& tether_prompt_threads() { return workers(); }

}  // namespace quillon::tether
