#include "autorun/autorun_runner.h"

#include <mutex>

#include "app/logger.h"
#include "auth/account_hooks.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "autorun/autorun_store.h"
#include "chains/chain_runner.h"
#include "chains/chain_runner_state.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/wakeup.h"
#include "platform/macos/system/computer_name.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"

namespace quillon::autorun {

namespace {

using app::LogLevel;

struct Slot {
  std::mutex mu;
  AutorunParts parts;
};
Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

void log(LogLevel level, const std::string& m) { app::session_log_line(level, "autorun", m); }

bool aborted(uint64_t gen) { return autorun_generation().load() != gen; }

// Notified whenever the running flag or the generation changes: a wait wakes
// at once on an abort, and a stop at once when the run has ended.
core::Wakeup& wakeup() {
  static auto* w = new core::Wakeup;
  return *w;
}

bool sleep_abortable(uint64_t ms, uint64_t gen) {
  wakeup().wait_for(std::chrono::milliseconds(ms), [gen] { return aborted(gen); });
  return !aborted(gen);
}

// The run's last act.
void run_end() {
  autorun_running().store(false);
  wakeup().notify();
}

void emit(const AutorunParts& p, const AutorunSequence& s, std::string_view state, size_t index,
          const std::string& label, size_t errors, const std::string& message) {
  if (!p.emit_status) return;
  nlohmann::ordered_json ev;
  ev["sequenceId"] = s.id;
  ev["name"] = s.name;
  ev["state"] = state;
  ev["stepIndex"] = index;
  ev["totalSteps"] = s.steps.size();
  ev["stepLabel"] = label;
  ev["errors"] = errors;
  ev["message"] = message;
  p.emit_status(ev);
}

core::Status run_chain(const std::string& id, uint64_t gen) {
  auto& clock = core::clock();
  if (chains::chain_running().load()) return core::err("RunChain: another chain is already running");
  chains::chain_start(id);
  const auto start_deadline = clock.now() + std::chrono::milliseconds(kChainStartWaitMs);
  while (!chains::chain_running().load()) {
    if (clock.now() >= start_deadline || aborted(gen))
      return core::err("RunChain: chain did not start (disabled, empty, or refused)");
    (void)sleep_abortable(kChainStartPollMs, gen);
  }
  const auto run_deadline = clock.now() + std::chrono::milliseconds(kChainRunWaitMs);
  for (;;) {
    if (!chains::chain_running().load()) return {};
    if (aborted(gen)) {
      (void)chains::chain_request_abort("autorun aborted");
      return core::err("RunChain: autorun aborted");
    }
    if (clock.now() >= run_deadline) return core::err("RunChain: timed out after 10 minutes");
    (void)sleep_abortable(kChainRunPollMs, gen);
  }
}

core::Status perform(const AutorunParts& p, const AutorunStep& step, uint64_t gen) {
  struct Run {
    const AutorunParts& p;
    uint64_t gen;
    core::Status operator()(const ApplyMonitorProfile& s) const {
      auto found = p.monitor_profile_exists ? p.monitor_profile_exists(s.profileId) : core::Result<bool>(false);
      if (!found) return core::err("ApplyMonitorProfile: " + found.error());
      if (!*found) return core::err("ApplyMonitorProfile: profile not found");
      return core::err("ApplyMonitorProfile: Monitor handling is only available on Windows");
    }
    core::Status operator()(const ApplyWorkspace& s) const {
      auto found = p.workspace_exists ? p.workspace_exists(s.profileId) : core::Result<bool>(false);
      if (!found) return core::err("ApplyWorkspace: " + found.error());
      if (!*found) return core::err("ApplyWorkspace: profile not found");
      return core::err("ApplyWorkspace: Workspaces are only supported on Windows");
    }
    core::Status operator()(const LaunchQuicklaunch& s) const {
      auto item = quicklaunch::quicklaunch_store_find(s.appId);
      if (!item) return core::err("LaunchQuicklaunch: QuickLaunch app no longer exists");
      return autorun_launch_app(*item, s.closeOnLogoff);
    }
    core::Status operator()(const LaunchApp& s) const {
      quicklaunch::QuickLaunchApp item;
      item.name = exe_display_name(s.exePath);
      item.exePath = s.exePath;
      item.args = s.args;
      return autorun_launch_app(item, s.closeOnLogoff);
    }
    core::Status operator()(const RunChain& s) const { return run_chain(s.chainId, gen); }
    core::Status operator()(const Wait& s) const {
      if (!sleep_abortable(s.ms, gen)) return core::err("Wait: aborted");
      return {};
    }
  };
  return std::visit(Run{p, gen}, step);
}

void run(const AutorunSequence& seq, bool skip_delay, const std::string& source, uint64_t gen) {
  const AutorunParts p = autorun_parts();
  const size_t n = seq.steps.size();
  const uint64_t delay = skip_delay ? 0 : seq.delayMs;
  log(LogLevel::Info, "run start (" + source + "): '" + seq.name + "' (" + std::to_string(n) + " steps, delay " +
                          std::to_string(delay) + "ms)");
  if (delay > 0 && !sleep_abortable(delay, gen)) {
    log(LogLevel::Info, "run aborted during start delay: '" + seq.name + "'");
    emit(p, seq, "aborted", 0, "", 0, "Aborted");
    run_end();
    return;
  }
  size_t errors = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string pos = std::to_string(i + 1) + "/" + std::to_string(n);
    if (aborted(gen)) {
      log(LogLevel::Info, "run aborted at step " + pos);
      emit(p, seq, "aborted", i, "", errors, "Aborted");
      run_end();
      return;
    }
    const std::string label = autorun_step_label(seq.steps[i]);
    log(LogLevel::Info, "step " + pos + ": " + label);
    emit(p, seq, "running", i, label, errors, "");
    if (auto st = perform(p, seq.steps[i], gen); !st) {
      ++errors;
      log(LogLevel::Error, "step " + pos + " failed: " + label + " — " + st.error());
    }
  }
  log(LogLevel::Info, "run complete: '" + seq.name + "' (" + std::to_string(n) + " steps, " + std::to_string(errors) +
                          " failed)");
  emit(p, seq, "done", n, "", errors, "");
  if (p.notes_play) p.notes_play(errors == 0 ? "ceg" : "cd");
  run_end();
}

uint64_t force_kill_secs() {
  auto s = settings::settings_current();
  return s ? s->autologoffForceKillSecs : kDefaultForceKillSecs;
}

}  // namespace

void autorun_connect(AutorunParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

AutorunParts autorun_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> autorun_parts_missing() {
  auto p = autorun_parts();
  std::vector<std::string> out;
  if (!p.emit_status) out.push_back("emit_status");
  if (!p.notes_play) out.push_back("notes_play");
  if (!p.monitor_profile_exists) out.push_back("monitor_profile_exists");
  if (!p.workspace_exists) out.push_back("workspace_exists");
  return out;
}

std::atomic<bool>& autorun_running() {
  static std::atomic<bool> r{false};
  return r;
}

std::atomic<uint64_t>& autorun_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

core::ThreadGroup& autorun_threads() {
  static auto* g = new core::ThreadGroup("autorun");
  return *g;
}

void autorun_start(const std::optional<std::string>& sequence_id, bool skip_delay, const std::string& source) {
  if (!auth::session_verified_recently()) {
    log(LogLevel::Warn, source + " run refused: no signed-in session");
    return;
  }
  auto s = settings::settings_snapshot();
  if (!s.ok() || !(*s)->autorunEnabled) {
    log(LogLevel::Info, source + " run skipped: autorun disabled");
    return;
  }
  const AutorunData data = autorun_snapshot();
  auto find_seq = [&](const std::string& id) -> const AutorunSequence* {
    for (const auto& q : data.sequences)
      if (q.id == id) return &q;
    return nullptr;
  };
  const AutorunSequence* seq = nullptr;
  if (sequence_id) {
    seq = find_seq(*sequence_id);
    if (!seq) {
      log(LogLevel::Warn, source + " run refused: unknown sequence " + *sequence_id);
      return;
    }
  } else {
    const std::string fp = auth::device_fingerprint();
    const AutorunDeviceAssignment* a = nullptr;
    for (const auto& x : data.assignments)
      if (x.id == fp) {
        a = &x;
        break;
      }
    if (a) {
      seq = find_seq(a->sequenceId);
      if (!seq) log(LogLevel::Warn, "device assignment points at missing sequence " + a->sequenceId + " — nothing to run");
    }
    if (!seq) {
      log(LogLevel::Info, source + " run skipped: no setup assigned to this device");
      return;
    }
  }
  if (seq->steps.empty()) {
    log(LogLevel::Info, source + " run skipped: sequence '" + seq->name + "' has no steps");
    return;
  }
  bool idle = false;
  if (!autorun_running().compare_exchange_strong(idle, true)) {
    log(LogLevel::Warn, source + " run refused: a sequence is already running");
    return;
  }
  const uint64_t gen = autorun_generation().fetch_add(1) + 1;
  auto body = [copy = *seq, skip_delay, source, gen] { run(copy, skip_delay, source, gen); };
  const auto p = autorun_parts();
  auto started = p.spawn ? p.spawn(std::move(body)) : autorun_threads().spawn(std::move(body));
  if (!started) {
    log(LogLevel::Error, source + " run thread failed to start: " + started.error());
    run_end();
  }
}

void autorun_request_abort(std::string_view reason) {
  if (!autorun_running().load()) return;
  autorun_generation().fetch_add(1);
  wakeup().notify();
  log(LogLevel::Info, "abort requested: " + std::string(reason));
}

bool autorun_stop(std::string_view reason) {
  autorun_request_abort(reason);
  if (wakeup().wait_for(std::chrono::milliseconds(kStopWaitMs), [] { return !autorun_running().load(); }))
    return true;
  log(LogLevel::Error, "a running sequence did not end within " + std::to_string(kStopWaitMs) + " ms of its stop (" +
                           std::string(reason) + ")");
  return false;
}

void autorun_autologoff(std::string_view reason, uint64_t secs) {
  const LedgerFile ledger = autorun_ledger_load();
  if (ledger.entries.empty()) return;
  log(LogLevel::Info, "autologoff (" + std::string(reason) + "): " + std::to_string(ledger.entries.size()) +
                          " ledger entries, force_kill_secs=" + std::to_string(secs));
  // No process is signalled on this platform: every entry is taken as gone.
  for (const auto& e : ledger.entries)
    log(LogLevel::Info, "autologoff: pid=" + std::to_string(e.pid) + " (" + exe_display_name(e.exePath) +
                            ") already gone or reused — skipped");
  autorun_ledger_remove();
}

core::Status autorun_launch_app(const quicklaunch::QuickLaunchApp& item, CloseOnLogoff mode) {
  if (!quicklaunch::quicklaunch_is_universal(item)) {
    std::string path = item.exePath;
    path.erase(0, path.find_first_not_of(" \t\r\n"));
    path.erase(path.find_last_not_of(" \t\r\n") + 1);
    if (path.empty()) return core::err("launch: empty exe path");
    if (!core::env().exists(path)) return core::err("launch: exe not found on this device: " + path);
  }
  auto out = quicklaunch::quicklaunch_resolve_and_open(item);
  if (!out) return core::err("launch: " + out.error());
  const bool record = mode == CloseOnLogoff::Always || (mode == CloseOnLogoff::Launched && out->fresh);
  if (record && !out->focusedPid) {
    log(LogLevel::Warn, "no PID resolved for '" + item.name + "' — Autologoff will not track it");
  } else if (record) {
    LedgerFile l;
    l.entries.push_back(
        LedgerEntry{static_cast<uint32_t>(*out->focusedPid), out->path, 0, item.name, out->fresh});
    if (auto st = autorun_ledger_replace(std::move(l)); !st) log(LogLevel::Error, "ledger save failed: " + st.error());
    log(LogLevel::Info, "ledger: tracking pid=" + std::to_string(*out->focusedPid) + " (" +
                            exe_display_name(out->path) + ") launched=" + (out->fresh ? "true" : "false"));
  }
  log(LogLevel::Info, std::string(out->fresh ? "launched" : "focused existing") + ": '" + item.name + "' (" +
                          exe_display_name(out->path) + ")");
  return {};
}

void autorun_after_clean_sync() {
  if (!auth::autorun_login_pending().exchange(false)) return;
  if (!auth::session_verified_recently()) return;
  if (!shell::global_app_handle().is_set()) {
    log(LogLevel::Warn, "login run skipped: app handle not ready");
    return;
  }
  autorun_start(std::nullopt, false, "login");
}

void autorun_on_sign_out() {
  auth::autorun_login_pending().store(false);
  autorun_request_abort("logout");
  auto s = settings::settings_current();
  if (s && s->autologoffEnabled) autorun_autologoff("logout", s->autologoffForceKillSecs);
  else log(LogLevel::Info, "logout: autologoff disabled, ledger left untouched");
}

void autorun_on_user_switch() {
  autorun_request_abort("user switch");
  autorun_autologoff("user switch", force_kill_secs());
}

std::string device_display_label() {
  std::string label;
  if (auto name = platform::macos::computer_name()) label = *name;
  else if (auto host = core::env().host_name()) label = *host;
  else label = "LocalHost";
  label.erase(0, label.find_first_not_of(" \t\r\n"));
  label.erase(label.find_last_not_of(" \t\r\n") + 1);
  return label.empty() ? "this device" : label;
}

}  // namespace quillon::autorun
