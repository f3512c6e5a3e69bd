#include "mouse_gestures/capture.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/logger.h"

namespace quillon::mouse_gestures {

namespace mac = platform::macos;

namespace {

constexpr char kTarget[] = "gestures";

// How far a segment's angle stays from the band where strict candidates
// overlap (13° to 18° off an axis).
double margin_of(const std::vector<GestureSegment>& segs) {
  double margin = 1e9;
  for (const auto& s : segs) {
    const double r = std::abs(gesture_quadrant_split(s.angle).second);
    const double m = r < 13 ? 13 - r : r > 18 ? r - 18 : 0;
    margin = std::min(margin, m);
  }
  return margin;
}

}  // namespace

GestureCapture::GestureCapture(GesturePorts ports) : ports_(std::move(ports)), origin_(core::clock().now()) {}

uint64_t GestureCapture::clock_ms() const {
  auto d = core::clock().now() - origin_;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void GestureCapture::log(int level, const std::string& message) const {
  app::session_log_line(static_cast<app::LogLevel>(level), kTarget, message);
}

bool GestureCapture::trigger_ready() const {
  const uint64_t now = clock_ms();
  if (now < cooldown_until_.load()) return false;
  const uint64_t replay = last_replay_.load();
  return replay == 0 || now - replay >= kReplayQuietMs;
}

void GestureCapture::start(GestureTriggerKind kind, std::vector<mac::Key> keys, int32_t x, int32_t y, bool show_trail) {
  const auto k = static_cast<uint8_t>(kind);
  counter_.fetch_add(1);
  state_.store(static_cast<uint8_t>(k + 1));
  {
    std::lock_guard g(keys_mu_);
    keys_ = std::move(keys);
  }
  const uint64_t now = clock_ms();
  last_trigger_event_.store(now);
  if (kind == GestureTriggerKind::Middle) middle_release_.store(true);
  if (kind == GestureTriggerKind::Right || kind == GestureTriggerKind::Dual) right_release_.store(true);
  if (kind == GestureTriggerKind::Dual) dual_.store(true);
  {
    std::lock_guard g(points_mu_);
    points_.clear();
    points_.push_back({x, y});
  }
  show_trail_.store(show_trail);
  std::string app = ports_.frontmost_exe ? ports_.frontmost_exe() : std::string();
  {
    std::lock_guard g(app_mu_);
    app_ = std::move(app);
  }
  stranded_.store(0);
  if (now - burst_start_.load() > kBurstWindowMs) {
    burst_start_.store(now);
    burst_count_.store(1);
  } else {
    const uint32_t count = burst_count_.fetch_add(1) + 1;
    if (count > kBurstLimit) {
      cooldown_until_.store(now + kCooldownMs);
      log(3, fmt::format("circuit breaker TRIPPED: {} capture starts in {}ms (humanly impossible — synthetic "
                         "re-trigger suspected); triggers disabled for {}ms",
                         count, kBurstWindowMs, kCooldownMs));
    }
  }
  deadline_.store(now + kCaptureCapMs);
  active_.store(true);
  log(1, fmt::format("capture start kind={} at ({},{}) scale={}", k, x, y, 1.0));
}

bool GestureCapture::has_trigger_key(mac::Key key) const {
  const uint8_t s = state_.load();
  if (s != 1 && s != 5) return false;
  std::lock_guard g(keys_mu_);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void GestureCapture::note_trigger_activity() { last_trigger_event_.store(clock_ms()); }

void GestureCapture::add_point(int32_t x, int32_t y) {
  if (!active_.load()) return;
  std::lock_guard g(points_mu_);
  if (points_.size() >= kMaxPoints) return;
  if (!points_.empty()) {
    const auto& last = points_.back();
    if (std::abs(static_cast<int64_t>(x) - last.x) + std::abs(static_cast<int64_t>(y) - last.y) < kMinPointStep) return;
  }
  points_.push_back({x, y});
}

std::vector<GesturePoint> GestureCapture::points() const {
  std::lock_guard g(points_mu_);
  return points_;
}

void GestureCapture::release_flag_clear(mac::Button b) {
  if (b == mac::Button::Middle) middle_release_.store(false);
  if (b == mac::Button::Right) {
    right_release_.store(false);
    dual_.store(false);
  }
}

void GestureCapture::clear_capture() {
  counter_.fetch_add(1);
  {
    std::lock_guard g(keys_mu_);
    keys_.clear();
  }
}

void GestureCapture::finish() {
  if (!active_.exchange(false)) return;
  clear_capture();
  const uint8_t kind = state_.exchange(0);
  std::vector<GesturePoint> pts;
  {
    std::lock_guard g(points_mu_);
    pts.swap(points_);
  }
  bool moved = false;
  for (const auto& p : pts)
    moved = moved || std::max(std::abs(p.x - pts[0].x), std::abs(p.y - pts[0].y)) > kDeadzonePx;
  if (pts.size() < 2 || !moved) {
    if (kind == 3) click_replay(mac::Button::Right);
    if (kind == 2) click_replay(mac::Button::Middle);
    log(1, fmt::format("sub-deadzone release — treated as plain input (kind={})", kind));
    return;
  }
  const auto segs = gesture_segments(pts, kGestureMinSegmentPx);
  if (segs.empty()) return;

  std::string dirs, segs_text;
  for (const auto& s : segs) {
    if (!dirs.empty()) dirs += ",";
    dirs += gesture_direction_code(s.direction);
    if (!segs_text.empty()) segs_text += " ";
    segs_text += fmt::format("{}@{}°/{}", gesture_direction_code(s.direction), std::lround(s.angle), std::lround(s.length));
  }
  const std::string margin = fmt::format("{:.1f}", margin_of(segs));
  std::string app;
  {
    std::lock_guard g(app_mu_);
    app = app_;
  }
  GestureSnapshot snap = ports_.gestures ? ports_.gestures() : nullptr;
  std::vector<const MouseGesture*> eligible;
  std::vector<GestureSequence> stored;
  if (snap) {
    for (const auto& g : snap->gestures) {
      if (!g.enabled || !gesture_app_allowed(g, app)) continue;
      eligible.push_back(&g);
      stored.push_back(gesture_directions_parse(g.directions).value_or(GestureSequence{}));
    }
  }
  const GestureMatch m = gesture_recognize(segs, stored);
  switch (m.kind) {
    case GestureMatch::Kind::Matched: {
      const MouseGesture& g = *eligible[m.index];
      log(2, fmt::format("matched '{}' dirs=[{}] exact={} margin={}° segs=[{}] — firing action", gesture_label(g), dirs,
                         m.exact, margin, segs_text));
      if (ports_.outcome_cue) ports_.outcome_cue(true);
      if (ports_.run_action) ports_.run_action(g.action);
      return;
    }
    case GestureMatch::Kind::NoMatch:
      log(2, fmt::format("no match dirs=[{}] margin={}° segs=[{}]", dirs, margin, segs_text));
      if (ports_.outcome_cue) ports_.outcome_cue(false);
      return;
    case GestureMatch::Kind::Ambiguous: {
      std::string labels;
      for (size_t i : m.indices) labels += (labels.empty() ? "" : " / ") + gesture_label(*eligible[i]);
      log(2, fmt::format("ambiguous — rejected dirs=[{}] candidates=[{}] margin={}° segs=[{}]", dirs, labels, margin,
                         segs_text));
      if (ports_.outcome_cue) ports_.outcome_cue(false);
      return;
    }
  }
}

void GestureCapture::abort() {
  if (!active_.exchange(false)) return;
  clear_capture();
  state_.store(0);
  {
    std::lock_guard g(points_mu_);
    points_.clear();
  }
  log(1, "capture aborted");
}

void GestureCapture::force_abort() {
  const bool was_active = active_.exchange(false);
  const bool dual = dual_.exchange(false), right = right_release_.exchange(false),
             middle = middle_release_.exchange(false);
  if (!was_active && !dual && !right && !middle) return;
  clear_capture();
  state_.store(0);
  {
    std::lock_guard g(points_mu_);
    points_.clear();
  }
  stranded_.store(0);
  if (was_active) log(2, "force_abort: capture torn down (reset path)");
}

void GestureCapture::click_replay(mac::Button b) {
  const int64_t deadline =
      std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().utc_now().time_since_epoch()).count() +
      kExpectedClickMs;
  {
    std::lock_guard g(expected_mu_);
    expected_.push_back({true, b, deadline});
    expected_.push_back({false, b, deadline});
  }
  last_replay_.store(std::max<uint64_t>(clock_ms(), 1));
  if (ports_.post_click) ports_.post_click(b);
}

bool GestureCapture::take_expected_click(bool press, mac::Button b) {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().utc_now().time_since_epoch()).count();
  std::lock_guard g(expected_mu_);
  std::erase_if(expected_, [&](const Expected& e) { return e.deadline_ms < now; });
  auto it = std::find_if(expected_.begin(), expected_.end(),
                         [&](const Expected& e) { return e.press == press && e.button == b; });
  if (it == expected_.end()) return false;
  expected_.erase(it);
  return true;
}

void GestureCapture::watchdog_pass() {
  const uint64_t now = clock_ms();
  if (active_.load() && now >= deadline_.load()) {
    log(3, fmt::format("capture watchdog: {}s cap hit — aborting", kCaptureCapMs / 1000));
    abort();
    return;
  }
  const uint8_t s = state_.load();
  const bool flags = middle_release_.load() || right_release_.load() || dual_.load();
  if (!active_.load() && !flags) {
    stranded_.store(0);
    return;
  }
  bool held = false;
  if (active_.load() && (s == 1 || s == 5)) {
    std::lock_guard g(keys_mu_);
    held = std::any_of(keys_.begin(), keys_.end(), [](mac::Key k) { return k != mac::Key::Unknown; });
    held = held || now - last_trigger_event_.load() < kTriggerEventFreshMs;
  } else if (active_.load() || flags) {
    // A button trigger is held while the event source reports it down.
    held = ports_.buttons_down && ports_.buttons_down();
  }
  if (held) {
    stranded_.store(0);
    return;
  }
  if (stranded_.fetch_add(1) >= 1) {
    log(2, "stranded state recovered (trigger physically up, release lost)");
    force_abort();
  }
}

}  // namespace quillon::mouse_gestures
