// The diagnostics writer: one JSON line of resource figures every 30 seconds
// in the session log's resource file ("<stem>.diag.jsonl"), or in
// "diagnostics-fallback.jsonl" when the launch has no session log. The digest
// reads the lines back for its resource line. This platform measures none of
// the resource values, so every sample carries zeros beside its time stamps.
//
// Time comes from core::clock(), so tests drive the writer with a ManualClock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/clock.h"

namespace quillon::digest {

inline constexpr std::chrono::seconds kDiagInterval{30};
inline constexpr const char* kDiagFallbackName = "diagnostics-fallback.jsonl";

// One sample line, with its line feed:
// {"ts":"2026-01-02T03:04:05.678Z","elapsed_s":30,"mem_mb":0.0,...}
std::string diag_sample_line(core::WallTime now, uint64_t elapsed_s);

// The file the writer uses in this launch.
std::filesystem::path diagnostics_file_path();

// Thread body started once by the start-up routine; returns when its thread
// group is told to stop (the program's end).
void diagnostics_writer_worker();

// The writer's loop on an explicit file: empties the file, then appends one
// sample per interval until `stop` is set (checked after each sleep). The
// worker runs it without a stop flag.
void diagnostics_writer_loop(const std::filesystem::path& file, const std::atomic<bool>* stop);

}  // namespace quillon::digest
