#include "platform/macos/ax/caret_probe.h"

#include <mutex>
#include <set>
#include <string>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/clock.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::platform::macos {

namespace {

constexpr const char* kTarget = "mac/ax";

struct InFlight {
  std::mutex mu;
  std::set<int32_t> pids;
};
InFlight& in_flight() {
  static auto* f = new InFlight;
  return *f;
}

struct LastCaret {
  std::mutex mu;
  std::optional<core::SteadyTime> at;
  int32_t pid = 0;
  CaretRect rect;
};
LastCaret& last_caret() {
  static auto* c = new LastCaret;
  return *c;
}

void inflight_clear(int32_t pid) {
  std::lock_guard g(in_flight().mu);
  in_flight().pids.erase(pid);
}

std::optional<CaretRect> cached(int32_t pid) {
  auto& c = last_caret();
  std::lock_guard g(c.mu);
  if (!c.at || c.pid != pid || core::clock().now() - *c.at >= kCaretCacheLife) return std::nullopt;
  return c.rect;
}

// A caret point in points (bottom-left) and its height.
struct CaretPoints {
  const char* via;
  double x, y, h;
};

std::optional<host::AxRect> bounds(const AxElement& field, std::string_view attribute, const AxValue& parameter) {
  AxValue out;
  if (host::ax_copy_parameterized_attribute_value(field, attribute, parameter, out) != host::kAxErrorSuccess)
    return std::nullopt;
  auto* r = std::get_if<host::AxRect>(&out);
  if (!r || !(r->height > 0)) return std::nullopt;
  return *r;
}

// Steps 4 to 6: the caret from the selection's end, else from text markers.
std::variant<CaretPoints, int32_t> locate(const AxElement& field) {
  AxValue range;
  if (host::ax_copy_attribute_value(field, "AXSelectedTextRange", range) == host::kAxErrorSuccess) {
    auto* r = std::get_if<host::AxRange>(&range);
    if (r && r->location >= 0) {
      const int64_t c = r->location + r->length;
      if (auto b = bounds(field, "AXBoundsForRange", host::AxRange{c, 0}))
        return CaretPoints{"range", b->x, b->y + b->height, b->height};
      if (c > 0) {
        if (auto b = bounds(field, "AXBoundsForRange", host::AxRange{c - 1, 1}))
          return CaretPoints{"prev-char", b->x + b->width, b->y + b->height, b->height};
      } else if (auto b = bounds(field, "AXBoundsForRange", host::AxRange{c, 1})) {
        return CaretPoints{"next-char", b->x, b->y + b->height, b->height};
      }
    }
  }
  AxValue marker;
  if (host::ax_copy_attribute_value(field, "AXSelectedTextMarkerRange", marker) == host::kAxErrorSuccess) {
    if (auto b = bounds(field, "AXBoundsForTextMarkerRange", marker))
      return CaretPoints{"text-marker", b->x + b->width, b->y + b->height, b->height};
  }
  return int32_t{0};
}

std::variant<CaretPoints, int32_t> probe(int32_t pid) {
  AxElement app = host::ax_create_application(pid);
  host::ax_set_messaging_timeout(app, kCaretProbeTimeout);
  AxValue focused;
  int32_t rc = host::ax_copy_attribute_value(app, "AXFocusedUIElement", focused);
  if (rc != host::kAxErrorSuccess) return rc;
  auto* field = std::get_if<AxElement>(&focused);
  if (!field) return int32_t{host::kAxErrorNoValue};
  AxElement f = *field;
  host::ax_set_messaging_timeout(f, kCaretProbeTimeout);
  return locate(f);
}

int64_t micros(core::SteadyTime::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

std::optional<CaretRect> ax_caret_rect_uncached(int32_t pid) {
  const auto start = core::clock().now();
  auto result = probe(pid);
  const auto elapsed = core::clock().now() - start;
  if (auto* err = std::get_if<int32_t>(&result)) {
    if (app::log_enabled(app::LogLevel::Debug))
      app::session_log_line(app::LogLevel::Debug, kTarget,
                            fmt::format("caret miss err={} us={}", *err, micros(elapsed)));
    caret_skip_update(pid);
    return std::nullopt;
  }
  const auto& p = std::get<CaretPoints>(result);
  const double s = scale_factor_at(p.x, p.y - p.h / 2);
  CaretRect rect{round_to_i32(p.x * s), round_to_i32(p.y * s), round_to_i32(p.h * s)};
  if (app::log_enabled(app::LogLevel::Debug))
    app::session_log_line(app::LogLevel::Debug, kTarget,
                          fmt::format("caret via={} pt=({},{},h{}) phys=({},{},h{}) us={}", p.via, p.x, p.y, p.h,
                                      rect.x, rect.y, rect.h, micros(elapsed)));
  {
    auto& c = last_caret();
    std::lock_guard g(c.mu);
    c.at = core::clock().now();
    c.pid = pid;
    c.rect = rect;
  }
  if (elapsed > kCaretSlowProbe) {
    caret_skip_update(pid);
    app::session_log_line(
        app::LogLevel::Warn, kTarget,
        fmt::format("slow caret probe: {} ms \u2014 app skipped for {} ms",
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), kAxMissLife.count()));
  } else {
    ax_clear_missed(pid);
  }
  return rect;
}

}  // namespace

bool caret_probe_mark_inflight(int32_t pid) {
  std::lock_guard g(in_flight().mu);
  return in_flight().pids.insert(pid).second;
}

std::optional<CaretRect> ax_caret_rect(int32_t pid) {
  // Another thread probes this application now: share its last answer.
  if (!caret_probe_mark_inflight(pid)) return cached(pid);
  auto rect = ax_caret_rect_uncached(pid);
  inflight_clear(pid);
  return rect;
}

std::optional<CaretRect> caret_rect_for_pid(int32_t pid) {
  if (pid == 0 || caret_skip_active(pid)) return std::nullopt;
  return ax_caret_rect(pid);
}

std::optional<std::pair<int32_t, int32_t>> frontmost_caret_point() {
  auto r = caret_rect_for_pid(front_pid());
  if (!r) return std::nullopt;
  return std::pair{r->x, r->y};
}

bool caret_skip_active(int32_t pid) { return ax_recently_missed(pid); }

void caret_skip_update(int32_t pid) { ax_mark_missed(pid); }

void caret_probe_reset() {
  {
    std::lock_guard g(in_flight().mu);
    in_flight().pids.clear();
  }
  auto& c = last_caret();
  std::lock_guard g(c.mu);
  c.at.reset();
  c.pid = 0;
}

}  // namespace quillon::platform::macos
