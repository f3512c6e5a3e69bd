#include "tether/push/push.h"

#include <atomic>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "auth/device_fingerprint.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "crypto/base64.h"
#include "settings/store/settings_store.h"
#include "tether/api/phone_book.h"
#include "tether/identity/certificate.h"
#include "tether/identity/key_text.h"
#include "tether/lan/lan_side.h"
#include "tether/lan/sessions.h"
#include "tether/mod/runtime.h"
#include "tether/mod/threads.h"
#include "tether/pairs/registry.h"
#include "tether/push/file_service.h"
#include "tether/relay/envelope.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

std::atomic<bool> g_push_running{false};
std::atomic<uint64_t> g_pick_id{0};

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

void feedback(std::string_view style, const std::string& text) {
  if (auto f = tether_parts().desk.feedback) f(style, text);
}

void report(const PushReport& r) {
  if (r.level) log(*r.level, r.log_line);
  feedback(r.style, r.feedback);
}

bool only_space(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = core::utf8_space_at(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The paths of the Finder's selection that exist, or none (the push then
// takes the text path).
std::vector<std::string> finder_paths() {
  auto query = tether_parts().desk.finder_selection;
  if (!query) return {};
  ToolRun run;
  auto out = query(run);
  if (!out) {
    if (run.started) {
      const std::string code = run.exit_code ? "Some(" + std::to_string(*run.exit_code) + ")" : "None";
      log(app::LogLevel::Debug, "Finder selection unavailable (osascript exit " + code + ") — Automation permission?");
    }
    return {};
  }
  std::vector<std::string> paths;
  size_t start = 0;
  while (start <= out->size()) {
    size_t end = out->find('\n', start);
    if (end == std::string::npos) end = out->size();
    std::string line = out->substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) continue;
    line.erase(0, lead);
    // Folders end with "/"; the startup disk's "/" leaves nothing to send.
    while (!line.empty() && line.back() == '/') line.pop_back();
    std::error_code ec;
    if (!line.empty() && std::filesystem::exists(line, ec)) paths.push_back(line);
  }
  return paths;
}

// Runs the file push to `target` on a worker thread of its own.
void start_file_push(const PickTarget& target, std::vector<std::string> paths, std::chrono::milliseconds delay) {
  auto st = tether_work_threads().spawn([target, paths = std::move(paths), delay] {
    if (delay.count() > 0) core::clock().sleep_for(delay);
    tether_file_pusher().push(target, paths);
  });
  if (!st) log(app::LogLevel::Warn, "file push worker could not start: " + st.error());
}

void push_files(const std::string& source, std::vector<std::string> paths, int32_t front_pid) {
  // Files travel over direct sessions only.
  std::vector<PickTarget> file_targets;
  for (const auto& t : tether_push_targets())
    if (lan_connection(t.device_fingerprint)) file_targets.push_back(t);
  log(app::LogLevel::Info, "file push (" + source + "): " + std::to_string(paths.size()) + " item(s), " +
                               std::to_string(file_targets.size()) + " LAN target(s)");
  if (file_targets.empty()) {
    feedback("fail", tether_push_targets().empty() ? "✗ No tethered device online"
                                                   : "✗ Files need the device on this network");
    return;
  }
  if (file_targets.size() == 1) return start_file_push(file_targets.front(), std::move(paths), {});
  PickRequest request;
  request.kind = PickRequest::Kind::Files;
  request.files = std::move(paths);
  request.targets = std::move(file_targets);
  request.front_pid = front_pid;
  tether_push_ask_target(std::move(request));
}

void push_text(const std::string& source, int32_t front_pid) {
  std::string text;
  if (auto sel = tether_parts().desk.selected_text ? tether_parts().desk.selected_text()
                                                    : core::Result<std::string>(core::err("no text access"))) {
    text = std::move(*sel);
  } else {
    log(app::LogLevel::Warn, "push (" + source + "): selection grab failed: " + sel.error());
  }
  if (only_space(text)) {
    auto has_file = tether_parts().desk.pasteboard_has_file;
    if (has_file && has_file()) {
      log(app::LogLevel::Info,
          "push (" + source + "): no selection read — clipboard holds a file/image, copy fallback skipped");
      feedback("fail", "✗ Can't read the selection while a file is copied");
    } else {
      feedback("fail", "✗ No selection");
    }
    return;
  }
  if (text.size() > kPushTextMax) {
    log(app::LogLevel::Info, "push (" + source + ") refused: " + std::to_string(text.size()) + " bytes > cap");
    feedback("fail", "✗ Too long (64 KB max)");
    return;
  }
  auto targets = tether_push_targets();
  if (targets.empty()) {
    for (const auto& p : tether_peers_snapshot()) {
      auto trust = tether_pair_state_compute(p);
      if (trust != PairTrust::Changed && trust != PairTrust::Unproven) continue;
      const bool changed = trust == PairTrust::Changed;
      log(app::LogLevel::Info,
          "push (" + source + "): only a " + (changed ? "Changed" : "Unproven") + " device online");
      feedback("fail", "✗ " + tether_display_label(p.label) +
                           (changed ? " changed — tether again" : " can't prove it's the same device yet"));
      return;
    }
    log(app::LogLevel::Info, "push (" + source + "): no paired device online");
    feedback("fail", "✗ No tethered device online");
    return;
  }
  if (targets.size() == 1) {
    tether_push_text_lan(targets.front(), text);
    return;
  }
  log(app::LogLevel::Debug, "push (" + source + "): " + std::to_string(targets.size()) + " targets — asking");
  PickRequest request;
  request.kind = PickRequest::Kind::Text;
  request.text = std::move(text);
  request.targets = std::move(targets);
  request.front_pid = front_pid;
  tether_push_ask_target(std::move(request));
}

}  // namespace

RelaySessionCache& tether_relay_session() {
  static auto* c = new RelaySessionCache();
  return *c;
}

RelaySeenIds& tether_relay_seen_ids() {
  static auto* s = new RelaySeenIds();
  return *s;
}

bool tether_relay_enabled() {
  auto s = settings::settings_snapshot();
  return s && (*s)->tetherRelayEnabled;
}

void tether_push_start(std::string_view source) {
  if (!tether_available()) {
    feedback("fail", "✗ Tether is off");
    return;
  }
  if (g_push_running.exchange(true)) {
    log(app::LogLevel::Debug, "push (" + std::string(source) + ") ignored — one already running");
    return;
  }
  auto front = tether_parts().desk.front_app;
  const int32_t pid = front ? front().pid : 0;
  auto st = tether_work_threads().spawn([src = std::string(source), pid] {
    tether_push_run(src, pid);
    g_push_running = false;
  });
  if (!st) {
    g_push_running = false;
    log(app::LogLevel::Error, "push worker could not start: " + st.error());
  }
}

void tether_push_run(const std::string& source, int32_t front_pid) {
  auto front_app = tether_parts().desk.front_app;
  FrontApp front = front_app ? front_app() : FrontApp{};
  if (front.pid == front_pid && front.bundle_id == kFinderBundleId && front.focused_role != "AXTextField" &&
      front.focused_role != "AXTextArea") {
    auto paths = finder_paths();
    if (!paths.empty()) {
      push_files(source, std::move(paths), front_pid);
      return;
    }
  }
  push_text(source, front_pid);
}

std::vector<PickTarget> tether_push_targets() {
  std::vector<PickTarget> out;
  for (const auto& p : tether_peers_snapshot())
    if (pair_trusted(tether_pair_state_compute(p))) out.push_back(PickTarget{"", p.device_fingerprint, p.label, p.os});
  return out;
}

void tether_push_ask_target(PickRequest request) {
  request.pick_id = ++g_pick_id;
  tether_pick_letters(request.targets);
  const uint64_t id = request.pick_id;
  tether_pick_request_put(std::make_shared<const PickRequest>(std::move(request)));
  tether_prompt_update();
  auto st = tether_work_threads().spawn([id] {
    core::clock().sleep_for(kPickTimeout);
    if (auto pending = tether_pick_request_take_if(id)) {
      log(app::LogLevel::Info, "target picker timed out");
      tether_pick_target(*pending, std::nullopt);
    }
  });
  if (!st) log(app::LogLevel::Warn, "pick watcher could not start: " + st.error());
}

void tether_pick_target(const PickRequest& request, const std::optional<std::string>& fingerprint) {
  tether_prompt_update();
  if (request.front_pid != 0)
    if (auto activate = tether_parts().desk.activate_app) activate(request.front_pid);
  const PickTarget* chosen = nullptr;
  if (fingerprint)
    for (const auto& t : request.targets)
      if (t.device_fingerprint == *fingerprint) chosen = &t;
  if (!chosen) {
    feedback("dim", "Push cancelled");
    return;
  }
  if (request.kind == PickRequest::Kind::Files) return start_file_push(*chosen, request.files, kPickedPushDelay);
  auto st = tether_work_threads().spawn([target = *chosen, text = request.text] {
    core::clock().sleep_for(kPickedPushDelay);
    tether_push_text_lan(target, text);
  });
  if (!st) log(app::LogLevel::Warn, "push worker could not start: " + st.error());
}

void tether_pick_command(const std::optional<std::string>& fingerprint) {
  if (auto request = tether_pick_request_take()) tether_pick_target(*request, fingerprint);
}

void tether_push_text_lan(const PickTarget& target, const std::string& text) {
  const size_t chars = core::utf8_char_count(text);
  const std::string s = tether_short_id(target.device_fingerprint);
  const std::string label = tether_display_label(target.label);
  auto session = lan_connection(target.device_fingerprint);
  if (!session) {
    if (!tether_relay_enabled()) {
      log(app::LogLevel::Info, "push to " + s + ": no LAN session, relay off");
      feedback("fail", "✗ " + label + " not on this network");
      return;
    }
    tether_push_relay(target, text, chars);
    return;
  }
  auto confirmed = session->send_text_confirmed(text, tether_next_ping_seq(), kPushConfirmWait);
  core::Status sent = core::ok_status();
  if (confirmed) {
    log(app::LogLevel::Debug, s + " confirmed in " + std::to_string(*confirmed) + " ms");
  } else {
    if (confirmed.error() == "not confirmed") {
      log(app::LogLevel::Warn, s + " did not confirm within " + std::to_string(kPushConfirmWait.count()) +
                                   " ms — closing the link");
      session->shutdown();
    }
    sent = core::err(confirmed.error());
  }
  if (sent) {
    log(app::LogLevel::Info, "pushed " + std::to_string(text.size()) + " bytes to " + s + " via LAN");
    feedback("ok", "→ " + label + " · " + std::to_string(chars) + " chars");
    return;
  }
  if (!tether_relay_enabled()) {
    log(app::LogLevel::Warn, "push to " + s + ": LAN lost (" + sent.error() + "), relay off");
    feedback("fail", "✗ " + label + " didn't confirm");
    return;
  }
  log(app::LogLevel::Info, "push to " + s + ": LAN lost (" + sent.error() + ") — trying the relay");
  tether_push_relay(target, text, chars);
}

void tether_push_relay(const PickTarget& target, const std::string& text, size_t chars) {
  RelaySendOutcome outcome;
  if (!tether_relay_enabled()) outcome.kind = RelaySendKind::RelayOff;
  else if (text.size() > kRelayTextMax) outcome.kind = RelaySendKind::TooLarge;
  else outcome = tether_relay_send(target.device_fingerprint, text);
  report(relay_push_report(outcome, target.device_fingerprint, target.label, text.size(), chars));
}

RelaySendOutcome tether_relay_send(const std::string& recipient, const std::string& text) {
  auto keys = tether_session_keys();
  if (!keys) return {RelaySendKind::Failed, "no session key"};
  auto peers = tether_fetch_peers();
  if (!peers) return {RelaySendKind::Failed, peers.error()};
  const Peer* entry = nullptr;
  for (const auto& p : peers->peers)
    if (p.device_fingerprint == recipient) {
      entry = &p;
      break;
    }
  if (!entry) return {RelaySendKind::PeerOffline, {}};
  if (!pair_trusted(tether_pair_state_compute(*entry))) return {RelaySendKind::DeviceChanged, {}};
  auto pubkey = tether_key_decode(entry->pubkey);
  if (!pubkey) return {RelaySendKind::Failed, "bad peer key"};
  if (text.size() > kRelayTextMax) return {RelaySendKind::TooLarge, {}};
  auto sealed = tether_relay_seal(keys->keys, *pubkey, auth::device_fingerprint(), recipient, text, tether_now_ms());
  if (!sealed) return {RelaySendKind::Failed, sealed.error()};
  auto reply = tether_relay_session_request("send", recipient, crypto::base64_encode(*sealed));
  if (!reply) return {RelaySendKind::Failed, reply.error()};
  auto st = tether_api_error(reply->status, reply->body);
  if (st) return {};
  std::string code;
  auto j = nlohmann::json::parse(reply->body, nullptr, false);
  if (j.is_object() && j.contains("error_code") && j["error_code"].is_string()) code = j["error_code"];
  return relay_send_outcome_for_code(code, st.error());
}

}  // namespace quillon::tether
