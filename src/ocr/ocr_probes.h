// Two developer probes, called from a console rather than a page: after a
// delay (time to switch to the target application) each runs one probe of
// what the system can read of the text in front of the user, logs one INFO
// line and emits its report to every window. The screen-text probe runs the
// real recognition of the frontmost window; the UI Automation probe exists
// only on another platform and reports so. Each call starts its own thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/result.h"
#include "platform/macos/vision/probe_report.h"

namespace quillon::ocr {

inline constexpr const char* kOcrSpikeEvent = "madness-ocr-spike-result";
inline constexpr const char* kUiaSpikeEvent = "madness-uia-spike-result";
inline constexpr uint64_t kOcrSpikeDelayMs = 2000, kOcrSpikeTimeoutMs = 5000;
inline constexpr uint64_t kUiaSpikeDelayMs = 2000, kUiaSpikeTimeoutMs = 1500;

// The commands: start the probe thread and answer null; a thread that cannot
// start is the error.
core::Status madness_ocr_spike(std::optional<uint64_t> delay_ms, std::optional<uint64_t> timeout_ms);
core::Status madness_uia_spike(std::optional<uint64_t> delay_ms, std::optional<uint64_t> timeout_ms);

// The thread bodies.
void madness_ocr_spike_run(uint64_t delay_ms, uint64_t timeout_ms);
void madness_uia_spike_run(uint64_t delay_ms, uint64_t timeout_ms);

// The UI Automation probe's report, or the timeout report when it did not
// answer within the limit.
platform::macos::ProbeReport madness_uia_probe_report(uint64_t timeout_ms);
// The log lines, read from a report.
std::string ocr_spike_log_line(const platform::macos::ProbeReport& r);
std::string uia_spike_log_line(const platform::macos::ProbeReport& r);

void ocr_probes_wait();

}  // namespace quillon::ocr
