#include "platform/macos/workspace/frontmost_app.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/text_fold.h"
#include "core/thread.h"
#include "platform/host/accessibility.h"
#include "platform/macos/macos_threads.h"

namespace quillon::platform::macos {

namespace {

std::mutex g_record_mu;
std::optional<FrontmostApp> g_record;
std::atomic<int32_t> g_front_pid{0};
std::mutex g_enabled_mu;
std::set<int32_t> g_enabled;
std::mutex g_observer_mu;
int g_observer = 0;

void info(const std::string& line) { app::session_log_line(app::LogLevel::Info, "mac/ax", line); }

}  // namespace

const std::vector<std::string>& chromium_bundle_ids() {
  static const auto* ids = new std::vector<std::string>{
      "com.google.Chrome",       "com.google.Chrome.beta", "com.google.Chrome.dev",
      "com.google.Chrome.canary", "org.chromium.Chromium", "com.microsoft.edgemac",
      "com.brave.Browser",       "com.vivaldi.Vivaldi",    "com.operasoftware.Opera",
      "company.thebrowser.Browser"};
  return *ids;
}

void frontmost_app_observer_register() {
  if (auto front = host::apps_frontmost()) frontmost_app_on_activate(*front);
  {
    std::lock_guard g(g_observer_mu);
    if (g_observer == 0) {
      // Delivered on the thread that activated the application, as the
      // notification centre delivers without a queue.
      g_observer = host::apps_add_activation_observer([](int32_t pid) {
        if (auto app = host::apps_by_pid(pid)) frontmost_app_on_activate(*app);
      });
    }
  }
  info("frontmost-app observer registered (front pid " + std::to_string(g_front_pid.load()) + ")");
}

void frontmost_app_on_activate(const host::AppSnapshot& app) {
  if (app.pid < 1) return;
  g_front_pid = app.pid;
  FrontmostApp record;
  record.bundle_id = app.bundle_id;
  record.exe_path = app.executable_path;
  if (!app.executable_path.empty()) record.exe_name = std::filesystem::path(app.executable_path).filename().string();
  record.pid = app.pid;
  {
    std::lock_guard g(g_record_mu);
    g_record = record;
  }
  if (app.pid == host::apps_own_pid()) return;

  const char* kind = nullptr;
  {
    std::lock_guard g(g_enabled_mu);
    if (g_enabled.count(app.pid)) return;
    const auto& ids = chromium_bundle_ids();
    if (std::find(ids.begin(), ids.end(), app.bundle_id) != ids.end()) {
      kind = "chromium";
    } else if (!app.bundle_path.empty()) {
      auto marker = core::env().stat(std::filesystem::path(app.bundle_path) / kElectronMarker);
      if (marker.ok() && marker->exists) kind = "electron";
    }
    if (!kind) return;
    g_enabled.insert(app.pid);
  }
  info(std::string("activated ") + kind + " app pid=" + std::to_string(app.pid) +
       " \u2014 enabling its accessibility tree");
  int32_t pid = app.pid;
  auto st = macos_threads().spawn_named("ax-enable", [pid] { ax_enable_for_chromium(pid); });
  if (!st.ok()) {
    // Not fatal: the next activation of the application tries again.
    std::lock_guard g(g_enabled_mu);
    g_enabled.erase(pid);
    app::session_log_line(app::LogLevel::Error, "mac/ax", "failed to spawn thread: " + st.error());
  }
}

void ax_enable_for_chromium(int32_t pid) {
  auto start = core::clock().now();
  int32_t manual = 0, enhanced = 0;
  int attempts = 0;
  for (int attempt = 1; attempt <= kAxEnableAttempts; ++attempt) {
    if (pid <= 0) return;
    host::AxElement app = host::ax_create_application(pid);
    host::ax_set_messaging_timeout(app, 0.5);
    manual = host::ax_set_attribute_value(app, "AXManualAccessibility", host::AxValue{true});
    enhanced = host::ax_set_attribute_value(app, "AXEnhancedUserInterface", host::AxValue{true});
    attempts = attempt;
    if (manual == kAxErrorCannotComplete && enhanced == kAxErrorCannotComplete) {
      core::clock().sleep_for(kAxEnableRetryDelay);
      continue;
    }
    break;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start).count();
  info("web accessibility flags set: manual_err=" + std::to_string(manual) + " enhanced_err=" +
       std::to_string(enhanced) + " attempts=" + std::to_string(attempts) + " ms=" + std::to_string(ms));
}

FrontmostApp frontmost_app_snapshot() {
  std::lock_guard g(g_record_mu);
  return g_record.value_or(FrontmostApp{});
}

std::string frontmost_app_exe_name() { return frontmost_app_snapshot().exe_name; }

bool frontmost_exe_in_list(const std::vector<std::string>& names) {
  std::string exe = frontmost_app_exe_name();
  if (exe.empty()) return false;
  for (const auto& name : names) {
    if (core::unicode_lower(name) == exe) return true;
  }
  return false;
}

int32_t front_pid() { return g_front_pid.load(); }

std::set<int32_t> ax_enabled_pids() {
  std::lock_guard g(g_enabled_mu);
  return g_enabled;
}

void frontmost_app_reset() {
  {
    std::lock_guard g(g_observer_mu);
    if (g_observer) host::apps_remove_activation_observer(g_observer);
    g_observer = 0;
  }
  {
    std::lock_guard g(g_record_mu);
    g_record.reset();
  }
  g_front_pid = 0;
  std::lock_guard g(g_enabled_mu);
  g_enabled.clear();
}

}  // namespace quillon::platform::macos
