#include "element_hints/activate.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "app/logger.h"
#include "element_hints/hints.h"
#include "element_hints/worker.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/host/apps.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "shell/windows.h"
#include "windows/page_events.h"
#include "windows/window_access.h"

namespace quillon::element_hints {

namespace {

namespace mac = quillon::platform::macos;

std::mutex g_stamp_mu;
std::optional<core::SteadyTime> g_stamp;
std::atomic<int64_t> g_last_prefetch_ms{0};
std::once_flag g_worker_once;

shell::App* hook_app() {
  auto* handle = mac::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

void on_main(std::function<void()> fn) {
  if (shell::App* app = hook_app()) app->run_on_main_thread(std::move(fn));
}

std::optional<std::string> usable_alphabet(const settings::Settings& s) {
  std::string alphabet = element_hints_sanitize_alphabet(s.elementHintsAlphabet);
  if (alphabet.size() < 2) return std::nullopt;
  return alphabet;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

}  // namespace

void element_hints_stamp() {
  std::lock_guard g(g_stamp_mu);
  g_stamp = core::clock().now();
}

std::optional<core::SteadyTime> element_hints_take_stamp() {
  std::lock_guard g(g_stamp_mu);
  auto t = std::exchange(g_stamp, std::nullopt);
  if (t && core::clock().now() - *t >= kKeyPressFresh) return std::nullopt;
  return t;
}

std::optional<int32_t> element_hints_target_window() {
  // Hints label another application's controls, never this program's own.
  if (platform::host::apps_own_active()) return std::nullopt;
  return mac::frontmost_window_number();
}

bool element_hints_activate(shell::App& app) {
  const auto key_press = element_hints_take_stamp();
  if (element_hints_active()) return false;
  auto snap = settings::settings_snapshot();
  const std::string configured = snap.ok() ? snap.value()->elementHintsAlphabet : std::string(kDefaultAlphabet);
  const std::string alphabet = element_hints_sanitize_alphabet(configured);
  if (alphabet.size() < 2) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "alphabet too small after sanitization, aborting activate");
    return false;
  }
  auto window = element_hints_target_window();
  if (!window) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "no foreground window, aborting activate");
    return false;
  }
  if (!element_hints_worker_start()) return false;
  uint64_t gen = 0;
  if (!element_hints_begin(alphabet, key_press, gen)) return false;
  element_hints_worker_send(WalkMessage{alphabet, gen, *window});

  const bool existed = shell::window_find(kOverlayLabel) != nullptr;
  auto ready = windows::window_ensure_ready(app, kOverlayLabel);
  if (!ready.ok()) {
    app::session_log_line(app::LogLevel::Error, kLogTarget, "failed to create overlay: " + ready.error());
    return true;
  }
  const auto& overlay = ready.value();
  if (element_hints_generation() != gen) {
    mac::overlay_panel_hide({overlay->label(), overlay->native()});
    activation_note_window(gen, !existed, false);
    return true;
  }
  // The overlay covers the desktop, in points as windows are placed.
  if (auto b = mac::desktop_bounds_points()) {
    overlay->set_position(mac::round_to_i32(b->left), mac::round_to_i32(b->top));
    overlay->set_size(mac::round_to_i32(b->right - b->left), mac::round_to_i32(b->bottom - b->top));
  }
  overlay->set_always_on_top(true);
  overlay->set_ignore_cursor_events(true);
  mac::overlay_panel_show({overlay->label(), overlay->native()});
  activation_note_window(gen, !existed, true);
  if (!element_hints_drawn_generation(gen) && element_hints_generation() == gen) {
    windows::emit_to_window(kOverlayLabel, "element-hints-scanning", gen);
  }
  return true;
}

void element_hints_prefetch(std::optional<int32_t> window, bool forced) {
  if (!window || element_hints_active() || element_hints_prefetch_in_flight()) return;
  const int64_t now = now_ms(), last = g_last_prefetch_ms.load();
  if (!forced && last != 0 && now - last < kPrefetchInterval.count()) return;
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !snap.value()->elementHintsEnabled) return;
  auto alphabet = usable_alphabet(*snap.value());
  if (!alphabet || !element_hints_worker_start()) return;
  element_hints_prefetch_mark();
  g_last_prefetch_ms.store(now == 0 ? 1 : now);
  element_hints_worker_send(PrefetchMessage{*alphabet, *window});
}

void element_hints_overlay_prewarm(shell::App& app) {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  const settings::Settings& s = *snap.value();
  const bool nav = s.powerUserNavEnabled || (s.powerUserNavShortcut && !s.powerUserNavShortcut->empty());
  if (!s.elementHintsEnabled || !nav) return;
  std::call_once(g_worker_once, [] { (void)element_hints_worker_start(); });
  if (shell::window_find(kOverlayLabel)) return;
  auto created = windows::window_get_or_create(app, kOverlayLabel);
  if (!created.ok()) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "overlay pre-create failed: " + created.error());
  }
}

void element_hints_job() {
  if (shell::App* app = hook_app()) (void)element_hints_activate(*app);
}

void element_hints_type_char(char c) {
  on_main([c] { element_hints_key(static_cast<unsigned char>(c)); });
}

void element_hints_narrow_back(bool all) {
  on_main([all] { element_hints_erase(all); });
}

void element_hints_action_cycle() {
  on_main([] { element_hints_cycle_mode(); });
}

void element_hints_clear_job() {
  on_main([] { element_hints_clear(); });
}

void element_hints_force_exit() { element_hints_clear(); }

}  // namespace quillon::element_hints
