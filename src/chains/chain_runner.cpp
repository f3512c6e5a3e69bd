#include "chains/chain_runner.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "chains/chain_runner_state.h"
#include "chains/chain_store.h"
#include "core/clock.h"
#include "settings/store/settings_store.h"

namespace quillon::chains {

namespace {

using app::LogLevel;

struct Slot {
  std::mutex mu;
  ChainParts parts;
};

Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

std::atomic<uint64_t>& indicator_counter() {
  static std::atomic<uint64_t> c{0};
  return c;
}

void log(LogLevel level, const std::string& message) { app::session_log_line(level, "chain", message); }

void play(const ChainParts& p, std::string_view notes) {
  if (p.notes_play) p.notes_play(notes);
}

void emit(const ChainParts& p, const Chain& c, std::string_view state, size_t index, const std::string& label,
          const std::string& message) {
  if (!p.emit_status) return;
  nlohmann::ordered_json ev;
  ev["chainId"] = c.id;
  ev["name"] = c.name;
  ev["state"] = state;
  ev["stepIndex"] = index;
  ev["totalSteps"] = c.steps.size();
  ev["stepLabel"] = label;
  ev["message"] = message;
  p.emit_status(ev);
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

bool exact(const std::string& mode) { return lower(mode) == "exact"; }

// The clicks an OcrClick step knows; any other value clicks nothing.
bool known_click(const std::string& kind) {
  return kind == "left" || kind == "right" || kind == "middle" || kind == "double";
}

core::Result<bool> lookup(const std::function<core::Result<bool>(const std::string&)>& f, const std::string& id) {
  if (!f) return false;
  return f(id);
}

// One step; an error text on failure ("__aborted__" for an abort seen inside
// a wait).
core::Status perform(const ChainParts& p, const ChainStep& step, uint64_t gen) {
  struct Run {
    const ChainParts& p;
    uint64_t gen;
    core::Status operator()(const LaunchApp&) const { return core::err("LaunchApp is only supported on Windows"); }
    core::Status operator()(const LaunchQuicklaunch& s) const {
      auto found = lookup(p.quicklaunch_exists, s.appId);
      if (!found) return core::err("LaunchQuicklaunch: " + found.error());
      if (!*found) return core::err("LaunchQuicklaunch: QuickLaunch app no longer exists");
      return core::err("LaunchQuicklaunch is only supported on Windows");
    }
    core::Status operator()(const FocusWindow&) const { return core::err("FocusWindow is only supported on Windows"); }
    core::Status operator()(const OcrWaitFor& s) const {
      auto m = p.ocr_wait(s.query, s.timeoutMs, 1, exact(s.matchMode), gen);
      if (!m) return core::err(m.error());
      return {};
    }
    core::Status operator()(const OcrClick& s) const {
      auto m = p.ocr_wait(s.query, s.timeoutMs, s.occurrence, exact(s.matchMode), gen);
      if (!m) return core::err(m.error());
      if (!chain_sleep_abortable(kOcrClickPauseMs, gen)) return core::err(kAbortedMarker);
      const std::string kind = lower(s.click);
      if (known_click(kind) && p.pointer_click)
        p.pointer_click(m->x + m->width / 2, m->y + m->height / 2, kind);
      return {};
    }
    core::Status operator()(const TypeText& s) const {
      if (s.text.empty()) return {};
      if (!p.paste_text || !p.paste_text(s.text, s.secret)) return core::err(kTypeTextFailed);
      return {};
    }
    core::Status operator()(const PressKey&) const { return core::err("PressKey is only supported on Windows"); }
    core::Status operator()(const KeyCombo&) const { return core::err("KeyCombo is only supported on Windows"); }
    core::Status operator()(const Wait& s) const {
      if (!chain_sleep_abortable(std::min(s.ms, kMaxWaitMs), gen)) return core::err(kAbortedMarker);
      return {};
    }
    core::Status operator()(const ApplyWorkspace& s) const {
      auto found = lookup(p.workspace_exists, s.profileId);
      if (!found) return core::err("ApplyWorkspace: " + found.error());
      if (!*found) return core::err("ApplyWorkspace: profile not found");
      return core::err("ApplyWorkspace: Workspaces are only supported on Windows");
    }
    core::Status operator()(const ApplyMonitorProfile& s) const {
      auto found = lookup(p.monitor_profile_exists, s.profileId);
      if (!found) return core::err("ApplyMonitorProfile: " + found.error());
      if (!*found) return core::err("ApplyMonitorProfile: profile not found");
      return core::err("ApplyMonitorProfile: Monitor handling is only available on Windows");
    }
    core::Status operator()(const ActivateFocusProfile& s) const {
      if (auto st = p.focus_profile_activate(s.profileId); !st) return core::err("ActivateFocusProfile: " + st.error());
      return {};
    }
    core::Status operator()(const ClipboardSet& s) const {
      if (auto st = p.clipboard_set_text(s.text); !st) return core::err("ClipboardSet: " + st.error());
      return {};
    }
  };
  return std::visit(Run{p, gen}, step);
}

void hide_later(uint64_t value) {
  core::clock().sleep_for(std::chrono::milliseconds(kIndicatorHideDelayMs));
  uint64_t expected = value;
  if (!indicator_counter().compare_exchange_strong(expected, value + 1)) return;
  auto p = chain_parts();
  if (p.indicator_hide) p.indicator_hide();
}

void execute(const Chain& chain, uint64_t gen) {
  const ChainParts p = chain_parts();
  const size_t total = chain.steps.size();
  log(LogLevel::Info, "run start: '" + chain.name + "' (" + std::to_string(total) + " steps)");
  indicator_counter().fetch_add(1);
  if (auto shown = p.indicator_show ? p.indicator_show() : core::Status(core::err("not connected")); !shown)
    log(LogLevel::Warn, "indicator window unavailable: " + shown.error());

  const bool types = std::any_of(chain.steps.begin(), chain.steps.end(),
                                 [](const ChainStep& s) { return std::holds_alternative<TypeText>(s); });
  const bool sets = std::any_of(chain.steps.begin(), chain.steps.end(),
                                [](const ChainStep& s) { return std::holds_alternative<ClipboardSet>(s); });
  const bool guard = types && !sets;
  const bool secret = std::any_of(chain.steps.begin(), chain.steps.end(), [](const ChainStep& s) {
    auto t = std::get_if<TypeText>(&s);
    return t && t->secret;
  });
  std::optional<std::function<void()>> kept;
  if (guard && p.pasteboard_keep) kept = p.pasteboard_keep();

  std::optional<std::string> error;
  for (size_t i = 0; i < total; ++i) {
    if (chain_generation().load() != gen) {
      error = kAbortedMarker;
      break;
    }
    const std::string label = chain_step_label(chain.steps[i]);
    log(LogLevel::Info, "step " + std::to_string(i + 1) + "/" + std::to_string(total) + ": " + label);
    emit(p, chain, "running", i, label, "");
    if (auto st = perform(p, chain.steps[i], gen); !st) {
      error = chain_generation().load() != gen ? std::string(kAbortedMarker) : st.error();
      break;
    }
  }

  if (guard) {
    core::clock().sleep_for(std::chrono::milliseconds(kPasteboardRestoreDelayMs));
    if (kept && *kept) (*kept)();
    else if (secret && p.clipboard_set_text) (void)p.clipboard_set_text("");
  }

  if (!error) {
    log(LogLevel::Info, "run complete: '" + chain.name + "'");
    emit(p, chain, "done", total, "", "");
    play(p, "ceg");
  } else if (*error == kAbortedMarker) {
    log(LogLevel::Info, "run aborted: '" + chain.name + "'");
    emit(p, chain, "aborted", 0, "", kAbortedMessage);
    play(p, "ec");
  } else {
    log(LogLevel::Error, "run failed: '" + chain.name + "' — " + *error);
    emit(p, chain, "failed", 0, "", *error);
    play(p, "cd");
  }

  const uint64_t value = indicator_counter().load();
  if (auto st = chain_threads().spawn([value] { hide_later(value); }); !st)
    log(LogLevel::Error, "indicator hide thread failed to start: " + st.error());
  chain_run_end();
}

}  // namespace

void chains_connect(ChainParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

ChainParts chain_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> chain_parts_missing() {
  ChainParts p = chain_parts();
  std::vector<std::string> out;
  if (!p.command_layer_active) out.push_back("command_layer_active");
  if (!p.indicator_show) out.push_back("indicator_show");
  if (!p.indicator_hide) out.push_back("indicator_hide");
  if (!p.emit_status) out.push_back("emit_status");
  if (!p.notes_play) out.push_back("notes_play");
  if (!p.pasteboard_keep) out.push_back("pasteboard_keep");
  if (!p.clipboard_set_text) out.push_back("clipboard_set_text");
  if (!p.paste_text) out.push_back("paste_text");
  if (!p.ocr_wait) out.push_back("ocr_wait");
  if (!p.pointer_click) out.push_back("pointer_click");
  if (!p.quicklaunch_exists) out.push_back("quicklaunch_exists");
  if (!p.workspace_exists) out.push_back("workspace_exists");
  if (!p.monitor_profile_exists) out.push_back("monitor_profile_exists");
  if (!p.focus_profile_activate) out.push_back("focus_profile_activate");
  return out;
}

core::ThreadGroup& chain_threads() {
  static auto* g = new core::ThreadGroup("chain-run");
  return *g;
}

void chain_start(const std::string& id) {
  if (!auth::session_verified_recently()) return;
  auto s = settings::settings_snapshot();
  if (!s.ok() || !(*s)->chainsEnabled) return;
  const ChainParts p = chain_parts();
  if (p.command_layer_active && p.command_layer_active()) {
    log(LogLevel::Warn, "run refused: a command layer is active");
    play(p, "cd");
    return;
  }
  auto chain = chain_find(id);
  if (!chain) {
    log(LogLevel::Warn, "run refused: unknown chain id " + id);
    return;
  }
  if (chain->steps.empty()) {
    log(LogLevel::Warn, "run refused: chain '" + chain->name + "' has no steps");
    return;
  }
  auto gen = chain_run_claim();
  if (!gen) {
    log(LogLevel::Warn, "run refused: another chain is already running");
    play(p, "cd");
    return;
  }
  auto body = [c = std::move(*chain), g = *gen] { execute(c, g); };
  auto started = p.spawn ? p.spawn(std::move(body)) : chain_threads().spawn(std::move(body));
  if (!started) {
    log(LogLevel::Error, "run thread failed to start: " + started.error());
    chain_run_end();
  }
}

bool chain_request_abort(std::string_view reason) {
  if (!chain_running().load()) return false;
  chain_run_abort();
  log(LogLevel::Info, "abort requested: " + std::string(reason));
  return true;
}

bool chain_stop(std::string_view reason) {
  if (!chain_request_abort(reason)) return true;
  if (chain_wakeup().wait_for(std::chrono::milliseconds(kStopWaitMs), [] { return !chain_running().load(); }))
    return true;
  log(LogLevel::Error, "a running chain did not end within " + std::to_string(kStopWaitMs) + " ms of its stop (" +
                           std::string(reason) + ")");
  return false;
}

bool chain_sleep_abortable(uint64_t ms, uint64_t generation) {
  chain_wakeup().wait_for(std::chrono::milliseconds(ms),
                          [generation] { return chain_generation().load() != generation; });
  return chain_generation().load() == generation;
}

std::optional<std::string> chain_for_shortcut(const std::function<bool(const std::string& shortcut)>& matches) {
  auto s = settings::settings_snapshot();
  if (!s.ok() || !(*s)->chainsEnabled) return std::nullopt;
  for (const auto& c : chains_snapshot()->chains)
    if (c.shortcut && !c.shortcut->empty() && matches(*c.shortcut)) return c.id;
  return std::nullopt;
}

}  // namespace quillon::chains
