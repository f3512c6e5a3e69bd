#include "ocr/ocr_probes.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "ocr/ocr_threads.h"
#include "platform/macos/vision/ocr_probe.h"
#include "shell/ipc_events.h"

namespace quillon::ocr {

namespace {

namespace mac = platform::macos;

// The UI Automation probe's own threads (started from a probe thread).
core::ThreadGroup& uia_threads() {
  static auto* g = new core::ThreadGroup("uia-probe");
  return *g;
}

std::string none_or(const std::string& s) { return s.empty() ? "none" : s; }

// The report as the events carry it: no element is a null class.
nlohmann::ordered_json report_json(const mac::ProbeReport& r) {
  auto j = mac::probe_report_to_json(r);
  if (r.element_class.empty()) j["element_class"] = nullptr;
  return j;
}

}  // namespace

std::string ocr_spike_log_line(const mac::ProbeReport& r) {
  return "result: success=" + std::string(r.success ? "true" : "false") + " source=" + r.source +
         " title=" + none_or(r.element_class) + " words=" + std::to_string(r.word_count) +
         " err=" + r.error.value_or("none");
}

std::string uia_spike_log_line(const mac::ProbeReport& r) {
  return "result: success=" + std::string(r.success ? "true" : "false") + " source=" + r.source +
         " class=" + none_or(r.element_class) + " ranges=" + std::to_string(r.visible_range_count) +
         " words=" + std::to_string(r.word_count) + " err=" + r.error.value_or("none");
}

void madness_ocr_spike_run(uint64_t delay_ms, uint64_t timeout_ms) {
  core::clock().sleep_for(std::chrono::milliseconds(delay_ms));
  mac::ProbeReport report = mac::ocr_with_timeout(timeout_ms);
  app::session_log_line(app::LogLevel::Info, "madness/ocr_spike", ocr_spike_log_line(report));
  shell::emit_ordered(kOcrSpikeEvent, report_json(report));
}

mac::ProbeReport madness_uia_probe_report(uint64_t timeout_ms) {
  struct Channel {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<mac::ProbeReport> report;
  };
  auto ch = std::make_shared<Channel>();
  auto started = uia_threads().spawn([ch] {
    // UI Automation belongs to another platform.
    auto r = mac::probe_failure(mac::kProbeSourceError, "UIA only available on Windows");
    std::lock_guard g(ch->mu);
    ch->report = std::move(r);
    ch->cv.notify_all();
  });
  if (!started) return mac::probe_failure(mac::kProbeSourceError, "failed to spawn thread");
  std::unique_lock lk(ch->mu);
  const auto deadline = core::clock().now() + std::chrono::milliseconds(timeout_ms);
  if (!core::clock().wait_until(lk, ch->cv, deadline, [&] { return ch->report.has_value(); }))
    return mac::probe_failure(mac::kProbeSourceTimeout,
                              "UIA probe timed out after " + std::to_string(timeout_ms) + "ms");
  return *ch->report;
}

void madness_uia_spike_run(uint64_t delay_ms, uint64_t timeout_ms) {
  core::clock().sleep_for(std::chrono::milliseconds(delay_ms));
  mac::ProbeReport report = madness_uia_probe_report(timeout_ms);
  app::session_log_line(app::LogLevel::Info, "madness/uia_spike", uia_spike_log_line(report));
  shell::emit_ordered(kUiaSpikeEvent, report_json(report));
}

core::Status madness_ocr_spike(std::optional<uint64_t> delay_ms, std::optional<uint64_t> timeout_ms) {
  const uint64_t d = delay_ms.value_or(kOcrSpikeDelayMs), t = timeout_ms.value_or(kOcrSpikeTimeoutMs);
  if (auto st = ocr_threads().spawn([d, t] { madness_ocr_spike_run(d, t); }); !st)
    return core::err("Failed to start the probe: " + st.error());
  return {};
}

core::Status madness_uia_spike(std::optional<uint64_t> delay_ms, std::optional<uint64_t> timeout_ms) {
  const uint64_t d = delay_ms.value_or(kUiaSpikeDelayMs), t = timeout_ms.value_or(kUiaSpikeTimeoutMs);
  if (auto st = ocr_threads().spawn([d, t] { madness_uia_spike_run(d, t); }); !st)
    return core::err("Failed to start the probe: " + st.error());
  return {};
}

void ocr_probes_wait() {
  ocr_threads().wait_idle();
  uia_threads().wait_idle();
}

}  // namespace quillon::ocr
