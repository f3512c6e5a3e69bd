#include "tether/push/drop_clicks.h"

#include <cmath>

#include "app/logger.h"

namespace quillon::tether {

namespace {
void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }
}  // namespace

bool DropClicks::involved(bool inbox_has_item) const {
  std::lock_guard g(mu_);
  return inbox_has_item || claim_ || state_ != 0;
}

bool DropClicks::near_last(const DropPress& p) const {
  return p.at_ms >= last_ms_ && p.at_ms - last_ms_ <= kDropClickWindowMs &&
         std::fabs(p.x - last_x_) <= kDropClickTolerance && std::fabs(p.y - last_y_) <= kDropClickTolerance;
}

void DropClicks::record_first(const DropPress& p) {
  state_ = 1;
  last_ms_ = p.at_ms;
  last_x_ = p.x;
  last_y_ = p.y;
}

DropPressOutcome DropClicks::press(const DropPress& p) {
  std::lock_guard g(mu_);
  DropPressOutcome out;
  if (claim_) {
    log(app::LogLevel::Warn, "drop: owned release never arrived — claim dropped");
    claim_ = owned_ = false;
  }
  if (!p.eligible || !p.inbox_has_item || !p.available) {
    state_ = 0;
    return out;
  }
  if (state_ == 1 && near_last(p)) {
    if (!p.triple) {
      state_ = 0;
      claim_ = owned_ = double_ = true;
    } else {
      state_ = 2;
      claim_ = true;
      last_ms_ = p.at_ms;
      last_x_ = p.x;
      last_y_ = p.y;
      out.watch = ++seq_;
    }
    out.swallow = true;
    return out;
  }
  if (state_ == 2 && near_last(p)) {
    state_ = 0;
    claim_ = owned_ = true;
    double_ = false;
    ++seq_;
    out.swallow = true;
    return out;
  }
  if (state_ == 2) {
    log(app::LogLevel::Debug, "drop: sequence broken by a click elsewhere — click 2 dropped");
    ++seq_;
  }
  record_first(p);
  return out;
}

DropRelease DropClicks::release() {
  std::lock_guard g(mu_);
  DropRelease out;
  if (!claim_) return out;
  claim_ = false;
  out.swallow = true;
  if (owned_) {
    owned_ = false;
    out.gesture = double_ ? "double-click" : "triple-click";
  }
  return out;
}

WatcherOutcome DropClicks::third_click_timeout(uint64_t n, double pointer_x, double pointer_y) {
  std::lock_guard g(mu_);
  WatcherOutcome out;
  if (seq_ != n || state_ != 2) return out;
  ++seq_;
  state_ = 0;
  out.acted = true;
  out.replay = std::fabs(pointer_x - last_x_) <= kDropClickTolerance &&
               std::fabs(pointer_y - last_y_) <= kDropClickTolerance;
  log(app::LogLevel::Debug, out.replay ? "drop: no third click — click 2 replayed"
                                       : "drop: no third click, cursor moved — click 2 dropped");
  return out;
}

void DropClicks::reset() {
  std::lock_guard g(mu_);
  state_ = 0;
  claim_ = owned_ = double_ = false;
  ++seq_;
}

int DropClicks::state() const {
  std::lock_guard g(mu_);
  return state_;
}

bool DropClicks::claimed() const {
  std::lock_guard g(mu_);
  return claim_;
}

}  // namespace quillon::tether
