#include "focus/focus_enforcement.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/thread_group.h"
#include "crypto/digest.h"
#include "focus/focus_parts.h"
#include "focus/focus_store.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"

namespace quillon::focus {

namespace {

struct State {
  std::mutex profile_mu;
  std::optional<FocusProfile> active;
  std::atomic<bool> enforcing{false};
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> shown{false};
  std::atomic<bool> locked{false};
  std::mutex block_handle_mu;
  shell::App* block_handle = nullptr;
  bool block_handle_set = false;
  std::mutex server_handle_mu;
  std::optional<shell::App*> server_handle;
};

State& state() {
  static auto* s = new State;
  return *s;
}

core::ThreadGroup& threads() { return focus_threads(); }

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

void poll_loop(uint64_t generation, uint64_t interval_ms) {
  State& st = state();
  const uint64_t steps = focus_poll_steps(interval_ms);
  for (;;) {
    for (uint64_t i = 0; i < steps; ++i) {
      core::clock().sleep_for(std::chrono::milliseconds(kPollStepMs));
      if (st.generation.load() != generation) return;
    }
    if (!st.enforcing.load()) return;
    std::lock_guard g(st.profile_mu);
    if (!st.active) return;
    // On this platform a pass closes nothing: it only re-reads the profile.
  }
}

// Clears `activeFocusProfileId` and commits; the settings error otherwise.
core::Status clear_active_setting() {
  auto s = settings::settings_current();
  if (!s) return core::err(s.error());
  s->activeFocusProfileId.reset();
  if (auto c = settings::settings_commit(std::move(*s)); !c) return core::err(c.error());
  return {};
}

}  // namespace

std::string block_screen_text(const std::optional<std::string>& message, const std::string& profile_default) {
  if (message && !blank(*message)) return *message;
  std::string d = trimmed(profile_default);
  if (!d.empty()) return d;
  return kDefaultBlockText;
}

uint64_t focus_poll_steps(uint64_t interval_ms) { return std::max<uint64_t>(interval_ms / kPollStepMs, 1); }

core::Status focus_start_enforcement(shell::App* app, const std::string& profile_id,
                                     const std::optional<std::string>& message) {
  auto profile = focus_profile_find(profile_id);
  if (!profile) return core::err("Focus profile not found: " + profile_id);
  State& st = state();
  FocusParts parts = focus_parts();
  {
    std::lock_guard g(st.block_handle_mu);
    st.block_handle = app;
    st.block_handle_set = true;
  }
  const std::string name = profile->name;
  const bool block = profile->blockScreen;
  const std::string text = block ? block_screen_text(message, profile->blockScreenMessage) : std::string();
  focus_state_replace(std::move(*profile));

  if (block) {
    // Without its window the lock stays off: input withheld behind a screen
    // that is not there would leave no way to unlock.
    if (!parts.block_screen_show || !parts.block_screen_show(app, text)) {
      core::print_err("[AbsoluteFocus] Failed to create block-screen overlay");
    } else {
      st.shown.store(true);
      st.locked.store(true);
      core::print_out("[AbsoluteFocus] Block screen raised");
    }
  }

  st.enforcing.store(true);
  const uint64_t generation = st.generation.fetch_add(1) + 1;
  uint64_t interval = kDefaultPollIntervalMs;
  if (auto s = settings::settings_snapshot()) interval = (*s)->absoluteFocusPollIntervalMs;

  if (auto spawned = threads().spawn([generation, interval] { poll_loop(generation, interval); }); !spawned) {
    focus_stop_enforcement();
    return core::err("Failed to start focus enforcement: " + spawned.error());
  }
  core::print_out("[AbsoluteFocus] Started enforcement for profile '{}' (gen {})", name, generation);
  return {};
}

void focus_enforcement_follow_account(shell::App* app) {
  std::optional<std::string> wanted;
  bool enabled = false;
  if (auto s = settings::settings_snapshot()) {
    wanted = (*s)->activeFocusProfileId;
    enabled = (*s)->absoluteFocusEnabled;
  }
  if (focus_enforcing() && focus_active_profile_id() != wanted) {
    core::print_out("[AbsoluteFocus] The signed-in account has not activated this profile; enforcement ends");
    focus_stop_enforcement();
  }
  if (!app || focus_enforcing() || !enabled || !wanted) return;
  core::print_out("[AbsoluteFocus] Resuming focus enforcement for profile {}", *wanted);
  if (auto resumed = focus_start_enforcement(app, *wanted, std::nullopt); !resumed)
    core::print_err("[AbsoluteFocus] Failed to resume focus enforcement: {}", resumed.error());
}

void focus_stop_enforcement() {
  State& st = state();
  FocusParts parts = focus_parts();
  const bool was_shown = st.shown.exchange(false);
  st.locked.store(false);
  // Keys withheld behind the block screen may have left the modifier
  // indicator showing what is no longer held.
  platform::macos::modifier_indicator_refresh_request();
  if (was_shown) {
    shell::App* app = nullptr;
    bool have = false;
    {
      std::lock_guard g(st.block_handle_mu);
      app = st.block_handle;
      have = st.block_handle_set;
    }
    if (have && parts.block_screen_hide) parts.block_screen_hide(app);
    core::print_out("[AbsoluteFocus] Block screen dismissed");
  }
  if (st.enforcing.exchange(false)) {
    st.generation.fetch_add(1);
    auto was = focus_state_replace(std::nullopt);
    core::print_out("[AbsoluteFocus] Stopped enforcement for profile '{}'", was ? was->name : std::string());
  }
}

bool focus_enforcing() { return state().enforcing.load(); }

std::optional<std::string> focus_active_profile_id() {
  State& st = state();
  std::lock_guard g(st.profile_mu);
  if (!st.active) return std::nullopt;
  return st.active->id;
}

std::optional<FocusProfile> focus_active_profile() {
  State& st = state();
  std::lock_guard g(st.profile_mu);
  return st.active;
}

std::optional<FocusProfile> focus_state_replace(std::optional<FocusProfile> profile) {
  State& st = state();
  std::lock_guard g(st.profile_mu);
  std::swap(st.active, profile);
  return profile;
}

bool focus_block_screen_locked() { return state().locked.load(); }

void focus_block_screen_reassert() {
  if (!focus_block_screen_locked()) return;
  auto w = shell::window_find(kBlockScreenLabel);
  if (!w || w->focused()) return;
  w->set_always_on_top(true);
  w->set_focus();
}

void focus_server_handle_set(shell::App* app) {
  State& st = state();
  std::lock_guard g(st.server_handle_mu);
  st.server_handle = app;
}

std::optional<shell::App*> focus_server_handle() {
  State& st = state();
  std::lock_guard g(st.server_handle_mu);
  return st.server_handle;
}

void focus_server_handle_forget() {
  State& st = state();
  std::lock_guard g(st.server_handle_mu);
  st.server_handle.reset();
}

bool focus_password_matches(const std::optional<std::string>& stored_hash, const std::string& password) {
  if (!stored_hash) return true;
  auto digest = crypto::sha256(crypto::as_bytes(password));
  std::string hex;
  hex.reserve(64);
  for (uint8_t b : digest) hex += fmt::format("{:02x}", b);
  return crypto::equal_in_constant_time(crypto::as_bytes(hex), crypto::as_bytes(*stored_hash));
}

core::Status focus_block_screen_unlock(const std::string& password) {
  auto s = settings::settings_current();
  if (!s) return core::err(s.error());
  if (!focus_password_matches(s->absoluteFocusHardcorePasswordHash, password)) return core::err("Incorrect password");
  if (!s->absoluteFocusHardcorePasswordHash)
    app::session_log_line(app::LogLevel::Warn, "focus",
                          "block screen unlocked with no hardcore password configured — set one if this lock is "
                          "meant to be enforced");
  focus_stop_enforcement();
  if (auto c = clear_active_setting(); !c) return c;
  if (auto emit = focus_parts().emit_to_all) emit("focus-status-changed", false);
  return {};
}

core::Status focus_hardcore_quit(shell::App* app, const std::string& password) {
  auto s = settings::settings_current();
  if (!s) return core::err(s.error());
  // Quitting is what the hardcore password guards: without one there is
  // nothing to check the password against, so nothing quits.
  if (!s->absoluteFocusHardcorePasswordHash) {
    app::session_log_line(app::LogLevel::Warn, "focus", "hardcore quit refused: no hardcore password is set");
    return core::err("Incorrect password");
  }
  if (!focus_password_matches(s->absoluteFocusHardcorePasswordHash, password)) return core::err("Incorrect password");
  FocusParts parts = focus_parts();
  if (parts.pointer_speed_restore) parts.pointer_speed_restore();
  if (parts.app_exit) parts.app_exit(app, 0);
  return {};
}

void focus_shortcut_toggle(shell::App* app) {
  auto emit = focus_parts().emit_to_all;
  if (focus_enforcing()) {
    focus_stop_enforcement();
    (void)clear_active_setting();
    if (emit) emit("focus-status-changed", false);
    return;
  }
  auto s = settings::settings_current();
  if (!s || !s->activeFocusProfileId) return;
  (void)focus_start_enforcement(app, *s->activeFocusProfileId, std::nullopt);
  if (emit) emit("focus-status-changed", true);
}

core::ThreadGroup& focus_threads() {
  static auto* g = new core::ThreadGroup("focus-enforce");
  return *g;
}

void focus_threads_end() { state().generation.fetch_add(1); }

void focus_threads_wait_idle() { threads().wait_idle(); }
bool focus_threads_idle() { return threads().idle(); }
size_t focus_threads_running() { return threads().running(); }

}  // namespace quillon::focus
