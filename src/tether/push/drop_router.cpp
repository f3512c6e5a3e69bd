#include "tether/push/drop_router.h"

#include "app/logger.h"
#include "core/clock.h"
#include "settings/store/settings_store.h"
#include "tether/inbox/inbox_service.h"
#include "tether/mod/runtime.h"
#include "tether/mod/threads.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().utc_now().time_since_epoch()).count();
}

void spawn(std::function<void()> fn) {
  if (auto st = tether_work_threads().spawn(std::move(fn)); !st)
    app::session_log_line(app::LogLevel::Warn, "tether", "drop thread could not start: " + st.error());
}

void third_click_watcher(uint64_t n) {
  core::clock().sleep_for(std::chrono::milliseconds(kDropClickWindowMs + kThirdClickGraceMs));
  auto desk = tether_parts().desk;
  auto [x, y] = desk.pointer ? desk.pointer() : std::pair<double, double>{-1e9, -1e9};
  auto out = tether_drop_clicks().third_click_timeout(n, x, y);
  if (out.replay && desk.replay_click) desk.replay_click();
}

}  // namespace

DropClicks& tether_drop_clicks() {
  static auto* d = new DropClicks();
  return *d;
}

bool tether_drop_press(double x, double y, bool eligible) {
  const bool has_item = tether_inbox().count() > 0;
  if (!tether_drop_clicks().involved(has_item)) return false;
  DropPress p;
  p.at_ms = wall_ms();
  p.x = x;
  p.y = y;
  p.eligible = eligible;
  p.inbox_has_item = has_item;
  p.available = has_item && tether_available();
  auto s = settings::settings_snapshot();
  p.triple = !(s && (*s)->tetherDropGesture == "double");
  auto out = tether_drop_clicks().press(p);
  if (out.watch) spawn([n = *out.watch] { third_click_watcher(n); });
  return out.swallow;
}

bool tether_drop_release() {
  auto out = tether_drop_clicks().release();
  if (out.gesture) {
    if (tether_available()) {
      spawn([g = *out.gesture] { tether_drop_thread(g); });
    } else if (auto f = tether_parts().desk.feedback) {
      f("fail", "✗ Tether is off");
    }
  }
  return out.swallow;
}

void tether_drop_reset() { tether_drop_clicks().reset(); }

}  // namespace quillon::tether
