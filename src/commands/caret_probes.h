// The caret probes: three diagnostic commands that measure how well the
// caret of the focused application can be located (the lab probe, the
// typing spike and the blink spike). Each command checks and limits its
// arguments, starts a short thread and answers at once; the thread builds
// its report, writes one INFO line to the session log, and emits the report
// to every window. The measurements exist only on another platform, so every
// report here is the failure report: numbers 0, texts empty, optional values
// null, `ok`/`success` false and an `error` saying the probe is
// Windows-only. The lab probe also saves its report as
// "caret-lab/probe-<seconds since the epoch>.json" in the data folder (0600,
// by atomic write; skipped when the data folder is not known).
//
// Reports are written with their keys in the order of the records below.
// The commands may be called from any thread; each probe runs on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::commands {

inline constexpr const char* kCaretLabProbeEvent = "caret-lab-probe-result";
inline constexpr const char* kCaretTypingSpikeEvent = "caret-typing-spike-result";
inline constexpr const char* kCaretBlinkSpikeEvent = "caret-blink-spike-result";

// --- Parameters: the commands' defaults and limits ---------------------------

struct BlinkSpikeParams {
  uint64_t delay_ms = 1500;
  uint32_t frame_count = 12;  // 2..32
};
struct TypingSpikeParams {
  uint64_t duration_ms = 4000;  // 1500..8000
  uint64_t interval_ms = 140;   // 60..400
};
// The lab probe's scene: a label, the marker text it types, and the layout
// values of the marker cell.
struct LabProbeScene {
  std::string label = "PROBE";
  std::string marker_text = "Quillon caret lab: the quick brown fox";
  int32_t cell = 3;  // 1..8
  int32_t gap = 9;   // 4..32
  uint32_t bpc = 4;  // 1..8
};

BlinkSpikeParams blink_spike_params(std::optional<uint64_t> delay_ms, std::optional<uint32_t> frame_count);
TypingSpikeParams typing_spike_params(std::optional<uint64_t> duration_ms, std::optional<uint64_t> interval_ms);
LabProbeScene lab_probe_scene(std::optional<int32_t> cell_dev, std::optional<int32_t> gap_dev,
                              std::optional<uint32_t> bpc, std::optional<std::string> text);

// --- Reports ----------------------------------------------------------------

// `LabProbeReport`, `TypingSpikeReport` and `SpikeReport` as this system
// fills them.
nlohmann::ordered_json lab_probe_failure_report();
nlohmann::ordered_json typing_spike_failure_report();
nlohmann::ordered_json blink_spike_failure_report();

// The one log line of each probe ("lab-probe: ok=false verdict=ABORT ...",
// "spike: ok=false app=/ region=..."), read from its report.
std::string lab_probe_log_line(const nlohmann::ordered_json& report);
std::string typing_spike_log_line(const nlohmann::ordered_json& report);
std::string blink_spike_log_line(const nlohmann::ordered_json& report);

// --- Thread bodies ------------------------------------------------------------

void caret_lab_probe_run(const LabProbeScene& scene);
void caret_typing_spike_run(const TypingSpikeParams& params);
void caret_blink_spike_run(const BlinkSpikeParams& params);

// --- Commands -------------------------------------------------------------------

// Each starts its probe thread and answers null; a thread that cannot start
// is the error.
core::Status caret_blink_spike(std::optional<uint64_t> delay_ms, std::optional<uint32_t> frame_count);
core::Status caret_typing_spike(std::optional<uint64_t> duration_ms, std::optional<uint64_t> interval_ms);
core::Status caret_lab_probe(std::optional<int32_t> cell_dev, std::optional<int32_t> gap_dev,
                             std::optional<uint32_t> bpc, std::optional<std::string> text);
// `field_detect_debug_run`: the field detector's debug run exists only in
// development builds: "dev builds only".
core::Status field_detect_debug_run(std::optional<uint64_t> delay_ms, std::optional<bool> read);

// Waits until every probe thread started so far has ended (tests).
void caret_probes_wait();

}  // namespace quillon::commands
