#include "windows/precreate.h"

#include "windows/windows_parts.h"

#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/thread.h"
#include "shell/windows.h"
#include "windows/app_icon.h"
#include "windows/settings_access.h"
#include "windows/windows_threads.h"

namespace quillon::windows {

namespace {

void precreate_step(shell::App& app, const char* label, const char* failure) {
  if (auto w = window_get_or_create(app, label); !w) core::print_err("{}{}", failure, w.error());
}

}  // namespace

std::atomic<bool>& prewarm_running() {
  static auto* b = new std::atomic<bool>(false);
  return *b;
}
std::atomic<bool>& prewarm_rerun() {
  static auto* b = new std::atomic<bool>(false);
  return *b;
}
std::atomic<bool>& main_window_hooked() {
  static auto* b = new std::atomic<bool>(false);
  return *b;
}

core::Result<WindowPtr> main_window_get(shell::App& app) {
  auto w = window_get_or_create(app, "main");
  if (!w) return w;
  if (!main_window_hooked().exchange(true)) {
    (*w)->on_close_requested([](shell::Window& win) {
      win.hide();
      return true;
    });
    if (auto s = windows_settings_snapshot(); s && s->expansionDisabled) {
      const auto& gray = expansion_off_icon_png();
      if (png_decode_rgba(gray)) (*w)->set_icon(gray);
    }
  }
  return w;
}

void action_feedback_window_precreate(shell::App& app) {
  if (auto w = window_get_or_create(app, "action-feedback"); !w)
    app::session_log_line(app::LogLevel::Warn, "feedback", "pop window pre-create failed: " + w.error());
}

void windows_precreate_worker(shell::App& app) {
  if (auto m = main_window_get(app)) (*m)->hide();
  else core::print_err("[Startup] Failed to pre-create main window: {}", m.error());
  precreate_step(app, "radial-menu", "[Startup] Failed to pre-create radial menu: ");
  precreate_step(app, "genius-builder", "[Startup] Failed to pre-create genius-builder: ");
  precreate_step(app, "context-menu", "[Startup] Failed to pre-create context-menu: ");
  auto s = windows_settings_snapshot();
  if (s && s->actionPopsEnabled) {
    shell::App* a = &app;
    if (auto t = windows_threads().spawn([a] { action_feedback_window_precreate(*a); }); !t)
      core::print_err("[Startup] Failed to pre-create action-feedback: {}", t.error());
  }
  precreate_step(app, "workspace-snap-overlay", "[Startup] Failed to pre-create workspace-snap-overlay: ");
  precreate_step(app, "modifier-overlay", "[Startup] Failed to pre-create modifier-overlay: ");
  if (auto prewarm = windows_parts().element_hints_prewarm) prewarm(app);
  prewarm_start(app);
}

void prewarm_start(shell::App& app) {
  if (prewarm_running().exchange(true)) {
    prewarm_rerun().store(true);
    return;
  }
  shell::App* a = &app;
  if (auto t = windows_threads().spawn([a] { prewarm_worker(*a); }); !t) {
    // No thread, no pass: leave no flag set behind.
    prewarm_running().store(false);
    app::session_log_line(app::LogLevel::Warn, "prewarm", "prewarm thread failed to start: " + t.error());
  }
}

int prewarm_window_picker(shell::App& app) {
  if (shell::window_find("window-picker")) return 0;
  auto w = window_get_or_create(app, "window-picker");
  if (w) return 1;
  app::session_log_line(app::LogLevel::Warn, "window-picker", "prewarm: modal create failed: " + w.error());
  return 0;
}

void prewarm_window(shell::App& app, const std::string& label, int& created) {
  if (shell::window_find(label)) return;
  auto w = window_get_or_create(app, label);
  if (w) ++created;
  else app::session_log_line(app::LogLevel::Warn, "prewarm", "failed to create " + label + ": " + w.error());
}

void prewarm_worker(shell::App& app) {
  for (;;) {
    if (auto s = windows_settings_snapshot()) {
      const auto start = core::clock().now();
      int created = 0;
      if (s->powerUserNavEnabled) {
        if (s->windowPickerEnabled) created = prewarm_window_picker(app);
        prewarm_window(app, "workspace-picker", created);
        prewarm_window(app, "app-picker", created);
        if (s->mouseKeysEnabled) prewarm_window(app, "mouse-keys-overlay", created);
      } else if (s->windowPickerEnabled) {
        created = prewarm_window_picker(app);
      }
      if (created > 0) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start).count();
        app::session_log_line(app::LogLevel::Info, "prewarm",
                              "command layers warmed: created=" + std::to_string(created) + " windows in " +
                                  std::to_string(ms) + "ms");
      }
    }
    if (prewarm_rerun().exchange(false)) continue;
    break;
  }
  prewarm_running().store(false);
  if (prewarm_rerun().exchange(false)) prewarm_start(app);
}

}  // namespace quillon::windows
