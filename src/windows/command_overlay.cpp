#include "windows/command_overlay.h"

#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "windows/windows_threads.h"

namespace quillon::windows {

namespace {

struct Users {
  std::mutex mu;
  uint8_t bits = 0;
};
Users& users() {
  static auto* u = new Users;
  return *u;
}

}  // namespace

uint8_t command_overlay_users() {
  std::lock_guard g(users().mu);
  return users().bits;
}

std::atomic<uint64_t>& command_overlay_generation() {
  static auto* g = new std::atomic<uint64_t>(0);
  return *g;
}

PoolOutcome command_overlay_show(shell::App& app, uint8_t mode_bit) {
  {
    std::lock_guard g(users().mu);
    users().bits |= mode_bit;
  }
  command_overlay_generation().fetch_add(1);
  return overlay_pool_ensure(app, command_overlay_family(), "command-overlay");
}

void command_overlay_release(shell::App& app, uint8_t mode_bit) {
  {
    std::lock_guard g(users().mu);
    users().bits &= static_cast<uint8_t>(~mode_bit);
    if (users().bits != 0) return;
  }
  const uint64_t gen = command_overlay_generation().fetch_add(1) + 1;
  auto started = windows_threads().spawn_named("overlay-hide", [&app, gen] { command_overlay_hide_later(app, gen); });
  // Without the thread the windows are hidden at once: leaving a mode
  // always hides its overlays.
  if (!started.ok()) {
    app::session_log_line(app::LogLevel::Error, "command-overlay", "hide thread failed: " + started.error());
    command_overlay_hide_all();
  }
}

void command_overlay_hide_later(shell::App& app, uint64_t generation) {
  core::clock().sleep_for(kOverlayHideDelay);
  if (command_overlay_users() != 0 || command_overlay_generation().load() != generation) return;
  command_overlay_hide_all();
  command_overlay_reshow(app);
}

void command_overlay_hide_all() { overlay_panels_hide_per_monitor(command_overlay_family()); }

void command_overlay_reshow(shell::App& app) {
  if (command_overlay_users() == 0) return;
  auto out = overlay_pool_ensure(app, command_overlay_family(), "command-overlay");
  overlay_windows_show(out.labels);
}

void command_overlay_emit(const std::string& event, const nlohmann::ordered_json& payload) {
  overlay_emit_per_monitor(command_overlay_family(), event, payload);
}

void command_overlay_reset_for_testing() {
  std::lock_guard g(users().mu);
  users().bits = 0;
}

}  // namespace quillon::windows
