#include "typing_feedback/time_saved.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/console.h"
#include "core/json_writer.h"
#include "settings/store/settings_store.h"
#include "typing_feedback/musical_notes.h"

namespace quillon::typing_feedback {

namespace {

constexpr size_t kSpeedRing = 50;
constexpr std::chrono::seconds kSpeedWindow{250};
constexpr std::chrono::seconds kSpeedPause{5};
constexpr size_t kSpeedMinKeys = 5;  // more than 4 entries
constexpr double kMinKpm = 50, kMaxKpm = 600;

struct Record {
  std::mutex mu;
  std::deque<core::SteadyTime> keys;
  core::SteadyTime last_flush = core::clock().now();
  double average_kpm = kDefaultKeysPerMinute;
  double total_seconds = 0;
  double pending_seconds = 0;
  uint32_t expansion_count = 0;
  uint32_t pending_count = 0;
  // Batches taken and not yet in the settings; the account's end waits for
  // them (`landed`).
  uint32_t in_flight = 0;
  std::condition_variable landed;
  // Between the account's hand-over and the end of its state nothing is
  // handed over: the settings may be on their way out of the data folder.
  bool closed = false;
};

Record& record() {
  static auto* r = new Record();
  return *r;
}

// A fresh record: speed 200, nothing credited, flushed now. Under r.mu.
void start_afresh_locked(Record& r) {
  r.keys.clear();
  r.last_flush = core::clock().now();
  r.average_kpm = kDefaultKeysPerMinute;
  r.total_seconds = r.pending_seconds = 0;
  r.expansion_count = r.pending_count = 0;
}

void batch_landed() {
  auto& r = record();
  {
    std::lock_guard lk(r.mu);
    --r.in_flight;
  }
  r.landed.notify_all();
}

// A whole number of the duration's form, clamped to 0..4294967295.
uint64_t whole(double v) {
  if (!(v > 0)) return 0;
  return static_cast<uint64_t>(std::min(std::floor(v), 4294967295.0));
}

}  // namespace

void time_saved_keystroke() {
  auto now = core::clock().now();
  auto& r = record();
  std::lock_guard lk(r.mu);
  while (!r.keys.empty() && now - r.keys.front() > kSpeedWindow) r.keys.pop_front();
  // A pause starts a new measurement; the smoothed speed stays.
  if (!r.keys.empty() && now - r.keys.back() > kSpeedPause) r.keys.clear();
  r.keys.push_back(now);
  while (r.keys.size() > kSpeedRing) r.keys.pop_front();
  if (r.keys.size() < kSpeedMinKeys) return;
  double span = std::chrono::duration<double>(r.keys.back() - r.keys.front()).count();
  if (span <= 0) return;
  double n = static_cast<double>(r.keys.size());
  r.average_kpm = std::clamp((n - 1) / span * 60.0 * 0.3 + r.average_kpm * 0.7, kMinKpm, kMaxKpm);
}

std::string format_duration(double x) {
  if (x < 1) return fmt::format("{}ms", whole(std::round(x * 1000)));
  if (x < 60) return fmt::format("{:.1f}s", x);
  if (x < 3600) return fmt::format("{}m {}s", whole(x / 60), whole(std::round(std::fmod(x, 60.0))));
  return fmt::format("{}h {}m", whole(x / 3600), whole(std::fmod(x, 3600.0) / 60));
}

void time_saved_record(uint64_t typed_chars, uint64_t expanded_chars, std::string_view kind, std::string_view trigger) {
  if (expanded_chars <= typed_chars) return;
  auto now = core::clock().now();
  double flushed = 0;
  std::string line;
  {
    auto& r = record();
    std::lock_guard lk(r.mu);
    double saved = static_cast<double>(expanded_chars - typed_chars) / r.average_kpm * 60.0;
    r.total_seconds += saved;
    r.expansion_count += 1;
    r.pending_seconds += saved;
    r.pending_count += 1;
    line = fmt::format("[TimeSaved] {} \"{}\" expanded: {} chars -> {} chars | Saved: {} | KPM: {:.0f} | Total saved: {} ({} expansions)",
                       kind, trigger, typed_chars, expanded_chars, format_duration(saved), r.average_kpm,
                       format_duration(r.total_seconds), r.expansion_count);
    if (!r.closed && (r.pending_count >= kTimeSavedFlushCount || now - r.last_flush >= kTimeSavedFlushAfter)) {
      flushed = r.pending_seconds;
      r.pending_seconds = 0;
      r.pending_count = 0;
      r.last_flush = now;
      if (flushed > 0) ++r.in_flight;
    }
  }
  core::print_err("{}", line);
  if (flushed <= 0) return;
  // The caller is the keystroke's routing pass: the settings' file write
  // (and its fsync) goes to a thread of its own, so a slow disk never holds
  // the key. Without a thread the write is made here.
  if (auto started = feedback_threads().spawn_named("time-saved",
                                                    [flushed] {
                                                      time_saved_persist(flushed);
                                                      batch_landed();
                                                    });
      !started) {
    time_saved_persist(flushed);
    batch_landed();
  }
}

void time_saved_persist(double seconds) {
  // A failed save keeps the total in the cached record for the next save;
  // the expansion itself is never affected.
  (void)settings::settings_update_statistics([seconds](settings::Settings& s) { s.totalTimeSavedSeconds += seconds; });
}

double time_saved_take_pending() {
  auto& r = record();
  std::lock_guard lk(r.mu);
  if (!(r.pending_seconds > 0)) return 0;
  const double taken = r.pending_seconds;
  r.pending_seconds = 0;
  r.pending_count = 0;
  r.last_flush = core::clock().now();
  return taken;
}

TimeSavedStats time_saved_stats() {
  auto& r = record();
  std::lock_guard lk(r.mu);
  return TimeSavedStats{r.total_seconds, r.expansion_count, r.average_kpm};
}

core::JsonText get_time_saved_stats() {
  TimeSavedStats s = time_saved_stats();
  // The title bar shows the whole total, as the About section does: what the
  // settings hold (earlier runs and this run's handed-over batches) plus this
  // run's share not handed over yet. Without readable settings, this run's.
  if (auto stored = settings::settings_current(); stored.ok()) {
    auto& r = record();
    std::lock_guard lk(r.mu);
    s.total_seconds = stored.value().totalTimeSavedSeconds + r.pending_seconds;
  }
  core::JsonText out;
  core::JsonWriter w(out.text, false);
  w.begin_object();
  w.key("total_seconds");
  w.f64(s.total_seconds);
  w.key("expansion_count");
  w.uint(s.expansion_count);
  w.key("average_kpm");
  w.f64(s.average_kpm);
  w.end_object();
  return out;
}

void time_saved_hand_over() {
  auto& r = record();
  double taken = 0;
  {
    std::unique_lock lk(r.mu);
    r.closed = true;
    taken = r.pending_seconds;
    r.pending_seconds = 0;
    r.pending_count = 0;
    r.last_flush = core::clock().now();
    // A batch on its way lands first, in the same settings.
    r.landed.wait(lk, [&] { return r.in_flight == 0; });
  }
  if (taken > 0) time_saved_persist(taken);
}

void time_saved_forget() {
  auto& r = record();
  std::lock_guard lk(r.mu);
  start_afresh_locked(r);
  r.closed = false;
}

}  // namespace quillon::typing_feedback
