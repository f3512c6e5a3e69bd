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

uint8_t dual_code(mac::Button b) {
  return b == mac::Button::Left ? 1 : b == mac::Button::Right ? 2 : 0;
}

// "F1" to "F24" exactly.
bool is_function_key_name(std::string_view s) {
  if (s.size() < 2 || s.size() > 3 || s[0] != 'F' || s[1] == '0') return false;
  int n = 0;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 24;
}

// The path's segments and what they match among the eligible gestures
// (strict first, then lenient).
struct Recognition {
  std::vector<GestureSegment> segs;
  GestureSnapshot snap;
  std::vector<const MouseGesture*> eligible;
  GestureMatch match;
};

Recognition recognize(const std::vector<GesturePoint>& pts, const std::function<GestureSnapshot()>& gestures,
                      const std::string& app) {
  Recognition r;
  r.segs = gesture_segments(pts, kGestureMinSegmentPx);
  if (r.segs.empty()) return r;
  if (gestures) r.snap = gestures();
  std::vector<GestureSequence> stored;
  if (r.snap) {
    for (const auto& g : r.snap->gestures) {
      if (!g.enabled || !gesture_app_allowed(g, app)) continue;
      r.eligible.push_back(&g);
      stored.push_back(gesture_directions_parse(g.directions).value_or(GestureSequence{}));
    }
  }
  r.match = gesture_recognize(r.segs, stored);
  return r;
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

void GestureCapture::start(GestureTriggerKind kind, std::vector<mac::Key> keys, int32_t x, int32_t y, bool show_trail,
                           bool live_preview) {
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
  if (kind == GestureTriggerKind::Dual) {
    left_release_.store(true);
    dual_.store(true);
  }
  {
    std::lock_guard g(points_mu_);
    points_.clear();
    points_.push_back({x, y});
  }
  show_trail_.store(show_trail);
  live_preview_.store(live_preview);
  trail_waiting_.store(false);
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
  if (show_trail) {
    trail_shown_.store(true);
    trail_waiting_.store(true);
    if (ports_.trail_request) ports_.trail_request();
  }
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
  if (show_trail_.load() && !trail_waiting_.exchange(true) && ports_.trail_request) ports_.trail_request();
}

std::optional<TrailFrame> GestureCapture::trail_frame() {
  trail_waiting_.store(false);
  if (!active_.load() || !show_trail_.load()) return std::nullopt;
  TrailFrame f;
  f.points = points();
  if (!live_preview_.load()) return f;
  f.preview = true;
  std::string app;
  {
    std::lock_guard g(app_mu_);
    app = app_;
  }
  const Recognition r = recognize(f.points, ports_.gestures, app);
  for (const auto& seg : r.segs) {
    if (!f.directions.empty()) f.directions += " ";
    f.directions += gesture_direction_code(seg.direction);
  }
  if (!r.segs.empty() && r.match.kind == GestureMatch::Kind::Matched) f.label = gesture_label(*r.eligible[r.match.index]);
  return f;
}

void GestureCapture::end_trail() {
  if (trail_shown_.exchange(false) && ports_.trail_clear) ports_.trail_clear();
}

std::vector<GesturePoint> GestureCapture::points() const {
  std::lock_guard g(points_mu_);
  return points_;
}

bool GestureCapture::release_pending(mac::Button b) const {
  if (b == mac::Button::Middle) return middle_release_.load();
  if (b == mac::Button::Right) return right_release_.load();
  if (b == mac::Button::Left) return left_release_.load();
  return false;
}

void GestureCapture::release_flag_clear(mac::Button b) {
  if (b == mac::Button::Middle) middle_release_.store(false);
  if (b == mac::Button::Right) right_release_.store(false);
  if (b == mac::Button::Left) left_release_.store(false);
  if (!left_release_.load() && !right_release_.load()) dual_.store(false);
}

std::optional<mac::Button> GestureCapture::dual_pending() const {
  switch (dual_pending_.load()) {
    case 1: return mac::Button::Left;
    case 2: return mac::Button::Right;
    default: return std::nullopt;
  }
}

uint64_t GestureCapture::dual_arm(mac::Button b) {
  (b == mac::Button::Left ? left_release_ : right_release_).store(true);
  dual_pending_.store(dual_code(b));
  return dual_counter_.fetch_add(1) + 1;
}

bool GestureCapture::dual_take_partner(mac::Button b) {
  const uint8_t mine = dual_code(b);
  if (mine == 0) return false;
  uint8_t other = mine == 1 ? 2 : 1;
  return dual_pending_.compare_exchange_strong(other, 0);
}

void GestureCapture::dual_check(uint64_t counter, mac::Button b) {
  if (dual_counter_.load() != counter) return;
  uint8_t mine = dual_code(b);
  if (mine == 0 || !dual_pending_.compare_exchange_strong(mine, 0)) return;
  release_flag_clear(b);
  const int64_t deadline =
      std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().utc_now().time_since_epoch()).count() +
      kExpectedClickMs;
  {
    std::lock_guard g(expected_mu_);
    expected_.push_back({true, b, deadline});
  }
  last_replay_.store(std::max<uint64_t>(clock_ms(), 1));
  if (ports_.post_press) ports_.post_press(b);
}

bool GestureCapture::dual_release(mac::Button b) {
  uint8_t mine = dual_code(b);
  if (mine == 0 || !dual_pending_.compare_exchange_strong(mine, 0)) return false;
  release_flag_clear(b);
  click_replay(b);
  return true;
}

bool GestureCapture::chord_key_released(mac::Key key) {
  if (state_.load() != 5) return false;
  std::vector<mac::Key> others;
  {
    std::lock_guard g(keys_mu_);
    if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) return false;
    for (const auto& k : keys_)
      if (!(k == key)) others.push_back(k);
  }
  std::lock_guard g(held_after_mu_);
  held_after_ = std::move(others);
  held_after_at_ = clock_ms();
  return true;
}

bool GestureCapture::held_after_press(mac::Key key) {
  std::lock_guard g(held_after_mu_);
  if (held_after_.empty()) return false;
  if (clock_ms() - held_after_at_ <= kHeldAfterMs &&
      std::find(held_after_.begin(), held_after_.end(), key) != held_after_.end())
    return true;
  held_after_.clear();
  return false;
}

void GestureCapture::held_after_release(mac::Key key) {
  std::lock_guard g(held_after_mu_);
  std::erase(held_after_, key);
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
  end_trail();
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
  std::string app;
  {
    std::lock_guard g(app_mu_);
    app = app_;
  }
  const Recognition r = recognize(pts, ports_.gestures, app);
  const auto& segs = r.segs;
  if (segs.empty()) return;  // a path with no segment ends silently
  const auto& eligible = r.eligible;

  std::string dirs, segs_text;
  for (const auto& s : segs) {
    if (!dirs.empty()) dirs += ",";
    dirs += gesture_direction_code(s.direction);
    if (!segs_text.empty()) segs_text += " ";
    segs_text += fmt::format("{}@{}°/{}", gesture_direction_code(s.direction), std::lround(s.angle), std::lround(s.length));
  }
  const std::string margin = fmt::format("{:.1f}", margin_of(segs));
  const GestureMatch& m = r.match;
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
  end_trail();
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
             middle = middle_release_.exchange(false), left = left_release_.exchange(false);
  const bool pending = dual_pending_.exchange(0) != 0;
  if (!was_active && !dual && !right && !middle && !left && !pending) return;
  clear_capture();
  end_trail();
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

bool GestureCapture::key_trigger_held(uint64_t now) const {
  std::vector<mac::Key> keys;
  {
    std::lock_guard g(keys_mu_);
    keys = keys_;
  }
  bool unnamed = false;
  for (const auto& k : keys) {
    if (k.code != mac::Key::Unknown) return true;  // a named key repeats while down
    unnamed = true;
  }
  if (unnamed) {
    // An unnamed key (F13 to F24) counts as held unless the inverter's
    // trigger is an F key, whose key events the hook may take for itself.
    const auto inverter = ports_.inverter_trigger_key ? ports_.inverter_trigger_key() : std::nullopt;
    if (!inverter || !is_function_key_name(*inverter)) return true;
  }
  return now - last_trigger_event_.load() < kTriggerEventFreshMs;
}

void GestureCapture::watchdog_pass() {
  const uint64_t now = clock_ms();
  if (active_.load() && now >= deadline_.load()) {
    log(3, fmt::format("capture watchdog: {}s cap hit — aborting", kCaptureCapMs / 1000));
    abort();
    return;
  }
  const uint8_t s = state_.load();
  const bool flags = middle_release_.load() || right_release_.load() || left_release_.load() || dual_.load();
  if (!active_.load() && !flags) {
    stranded_.store(0);
    return;
  }
  bool held = false;
  if (active_.load() && (s == 1 || s == 5)) {
    held = key_trigger_held(now);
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
