#include "expansion/popup_mute.h"

#include <mutex>
#include <optional>

#include "app/logger.h"
#include "core/clock.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::expansion {

namespace {

struct Mute {
  int32_t pid = 0;
  core::SteadyTime since{};
};

struct MuteCell {
  std::mutex mu;
  std::optional<Mute> mute;
};

MuteCell& cell() {
  static auto* c = new MuteCell();
  return *c;
}

void info(const char* msg) { app::session_log_line(app::LogLevel::Info, "expansion", msg); }

}  // namespace

void popup_mute_set(int32_t pid) {
  std::lock_guard lk(cell().mu);
  cell().mute = Mute{pid, core::clock().now()};
}

bool popup_mute_active() {
  std::lock_guard lk(cell().mu);
  auto& m = cell().mute;
  if (!m) return false;
  if (core::clock().now() - m->since >= kPopupMuteLife) {
    m.reset();
    info("popup mute cleared (timeout)");
    return false;
  }
  if (m->pid == platform::macos::front_pid()) return true;
  m.reset();
  info("popup mute cleared (focus change)");
  return false;
}

void popup_mute_clear_on_click() {
  std::lock_guard lk(cell().mu);
  if (!cell().mute) return;
  cell().mute.reset();
  info("popup mute cleared (click)");
}

bool popup_mute_is_set() {
  std::lock_guard lk(cell().mu);
  return cell().mute.has_value();
}

}  // namespace quillon::expansion
