#include "madness/word_cache_probe.h"

#include <utility>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::madness {

namespace {

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "madness/probe", text); }

int64_t ms(core::SteadyTime::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

}  // namespace

void WordCacheProbe::schedule(const std::string& trigger, std::chrono::milliseconds delay) {
  if (!ports_.mode_active()) return;
  if (running_.exchange(true)) {
    retry_.store(true);
    return;
  }
  auto started = ports_.spawn([this, trigger, delay] { run(trigger, delay); });
  if (!started.ok()) {
    running_.store(false);
    log(app::LogLevel::Error, "probe thread failed: " + started.error());
  }
}

void WordCacheProbe::run(const std::string& trigger, std::chrono::milliseconds delay) {
  core::clock().sleep_for(delay);
  const auto start = core::clock().now();
  while (ports_.mode_active() && !ports_.screen_quiet() && core::clock().now() - start < kProbeQuietLimit)
    core::clock().sleep_for(kProbeQuietStep);
  if (!ports_.mode_active() || !ports_.screen_quiet()) {
    running_.store(false);
    if (ports_.mode_active() && retry_.exchange(false)) schedule(trigger, std::max(delay, kProbeRetryDelay));
    return;
  }
  retry_.store(false);
  const uint32_t gen = ports_.capture_gen();
  const int64_t waited = ms(core::clock().now() - start);
  if (ports_.marker_shown_take()) {
    ports_.marker_hide();
    core::clock().sleep_for(kProbeMarkerHide);
  }
  ScreenCapture cap = ports_.capture(kProbeCaptureLimitMs);
  const int64_t total = ms(core::clock().now() - start);
  if (!ports_.mode_active()) {
    running_.store(false);
    return;
  }
  const bool same_gen = ports_.capture_gen() == gen;
  if (cap.ok && same_gen) {
    log(app::LogLevel::Info, "cache probe ok: trigger=" + trigger + " words=" + std::to_string(cap.words.size()) +
                                 " total_ms=" + std::to_string(total) + " waited_ms=" + std::to_string(waited) +
                                 " src=(" + cap.source + ")");
    ports_.store(std::move(cap.words));
  } else if (!cap.ok) {
    log(app::LogLevel::Warn,
        "cache probe failed: trigger=" + trigger + " total_ms=" + std::to_string(total) + " err=" + cap.error);
  }
  ports_.marker_emit();
  // The probe counts as done only once its words are stored, so whoever waits
  // for it reads them, and a later scope is never overwritten by this one.
  running_.store(false);
  if (retry_.exchange(false) || !same_gen) schedule("retry", kProbeRetryDelay);
}

}  // namespace quillon::madness
