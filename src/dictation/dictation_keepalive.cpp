#include "dictation/dictation_keepalive.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/logger.h"
#include "core/thread_group.h"
#include "dictation/dictation_anchor.h"
#include "settings/store/settings_store.h"

namespace quillon::dictation {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

constexpr const char* kTarget = "dictation";

struct KeepAlive {
  std::atomic<bool> running{false};
  std::mutex mu;
  std::condition_variable changed;
  uint64_t generation = 0;  // guarded by mu: a thread runs while it holds the current one
  core::ThreadGroup threads{"dictation-keep"};
};

KeepAlive& keepalive() {
  static auto* k = new KeepAlive();  // never destroyed: a command may run at exit
  return *k;
}

// Runs while the flag is up and this thread's generation is current; there
// is nothing to send on this system, so it only waits.
void keepalive_thread(uint64_t g, KeyChord /*shortcut*/) {
  KeepAlive& k = keepalive();
  std::unique_lock lk(k.mu);
  k.changed.wait(lk, [&] { return !k.running.load() || k.generation != g; });
}

std::string_view trim(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

core::Result<KeyChord> dictation_shortcut_parse(std::string_view text) {
  if (trim(text).empty()) return core::err("the shortcut is empty");
  Shortcut s = shortcut_parse(text);
  if (!s.has_key_part) return core::err("no key in \"" + std::string(text) + "\"");
  if (!s.last_key) {
    std::string_view last = trim(text.substr(text.rfind('+') == std::string_view::npos ? 0 : text.rfind('+') + 1));
    return core::err("unknown key \"" + std::string(last) + "\"");
  }
  KeyChord chord{*s.last_key};
  chord.ctrl = s.ctrl;
  chord.alt = s.alt;
  chord.shift = s.shift;
  chord.meta = s.meta;
  return chord;
}

core::Status start_dragon_keepalive() {
  KeepAlive& k = keepalive();
  static constexpr const char* kAlreadyRunning = "Dictation Keepalive is already running";
  if (k.running.load()) return core::err(kAlreadyRunning);
  auto s = settings::settings_current();
  if (!s) return core::err("Failed to load settings: " + s.error());
  auto shortcut = dictation_shortcut_parse(s->dragonToggleShortcut);
  if (!shortcut) return core::err("Invalid dictation toggle shortcut: " + shortcut.error());
  uint64_t g = 0;
  {
    std::lock_guard lk(k.mu);
    if (k.running.exchange(true)) return core::err(kAlreadyRunning);
    g = ++k.generation;
  }
  if (auto st = k.threads.spawn([g, chord = *shortcut] { keepalive_thread(g, chord); }); !st) {
    std::lock_guard lk(k.mu);
    k.running = false;
    return core::err("Failed to start the dictation keep-alive: " + st.error());
  }
  bool anchor = dictation_anchor_from_settings(*s).has_value();
  app::session_log_line(app::LogLevel::Info, kTarget,
                        std::string("[DictationKeepalive] Started anchor_configured=") + (anchor ? "true" : "false"));
  return core::ok_status();
}

void stop_dragon_keepalive() {
  KeepAlive& k = keepalive();
  {
    std::lock_guard lk(k.mu);
    k.running = false;
  }
  k.changed.notify_all();
  app::session_log_line(app::LogLevel::Info, kTarget, "[DictationKeepalive] Stopped");
}

bool is_dragon_keepalive_active() { return keepalive().running.load(); }

void dictation_keepalive_wait_threads() { keepalive().threads.wait_idle(); }

}  // namespace quillon::dictation
