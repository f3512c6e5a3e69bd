// The screen-word cache probe: after something may have changed the screen
// (entering the mode, an action, a click, a query with nothing cached) it
// waits for a quiet screen, hides the rewind marker, recognises the words of
// the window in front and stores them as the screen-text scope; then it
// moves the rewind point onto its word, shows the marker again and feeds a
// query being typed. At most one probe runs; requests that arrive meanwhile
// collapse into one retry.
//
// The probe reaches the mode and the screen through its ports, so a test
// builds one with ports of its own. schedule() may be called from any
// thread; the probe body runs on a thread of its own and sleeps through
// core::clock().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "madness/mode.h"

namespace quillon::madness {

inline constexpr std::chrono::milliseconds kProbeQuietStep{50};
inline constexpr std::chrono::milliseconds kProbeQuietLimit{20000};
inline constexpr std::chrono::milliseconds kProbeMarkerHide{60};
inline constexpr std::chrono::milliseconds kProbeRetryDelay{200};
inline constexpr uint64_t kProbeCaptureLimitMs = 7000;

struct ScreenCapture {
  bool ok = false;
  std::vector<ScopeWord> words;
  std::string source;
  std::string error;
};

struct ProbePorts {
  std::function<bool()> mode_active;
  // No action in progress, no capture in flight (and, while a query is typed,
  // its word cache still empty).
  std::function<bool()> screen_quiet;
  std::function<uint32_t()> capture_gen;
  // True when the marker was shown (reading clears it): hide it.
  std::function<bool()> marker_shown_take;
  std::function<void()> marker_hide;
  std::function<ScreenCapture(uint64_t limit_ms)> capture;
  // Stores the words, re-anchors the rewind point, feeds the query.
  std::function<void(std::vector<ScopeWord>)> store;
  std::function<void()> marker_emit;
  // Starts the body on a thread of its own; false when it cannot start.
  std::function<core::Status(std::function<void()>)> spawn;
};

class WordCacheProbe {
 public:
  explicit WordCacheProbe(ProbePorts ports) : ports_(std::move(ports)) {}

  // Starts a probe after `delay` unless one runs, which then retries once.
  void schedule(const std::string& trigger, std::chrono::milliseconds delay);
  bool running() const { return running_.load(); }

 private:
  void run(const std::string& trigger, std::chrono::milliseconds delay);

  ProbePorts ports_;
  std::atomic<bool> running_{false};
  std::atomic<bool> retry_{false};
};

// The probe of the mode, with the platform's capture.
WordCacheProbe& madness_word_cache_probe();
// Triggers "entry" (0 ms), "action" (400 ms), "q-fallback" (0 ms), "input"
// (300 ms, also a new capture generation).
void madness_schedule_probe(const std::string& trigger, std::chrono::milliseconds delay);

}  // namespace quillon::madness
