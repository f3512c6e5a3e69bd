#include "expansion/delivery/expansion_timing.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/logger.h"
#include "keyboard/key_timing.h"

namespace quillon::expansion {

namespace {

using std::chrono::seconds;

constexpr size_t kPhasesReserved = 10;
constexpr seconds kEnsureReuseLimit{30};
constexpr seconds kKeystrokeAgeLimit{10};
constexpr double kTailMinimumMs = 0.05;

struct ExpansionTimingRecord {
  std::optional<uint32_t> restore_delay;
  std::optional<uint64_t> keystroke_id;
  std::string strategy;
  std::vector<std::pair<std::string, double>> phases;
  core::SteadyTime start{};
  core::SteadyTime last_mark{};
  std::string source;
  std::string content_kind;
  std::string method;
  uint64_t delete_count = 0, output_count = 0;
};

thread_local std::optional<ExpansionTimingRecord> t_record;

double ms_between(core::SteadyTime from, core::SteadyTime to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The newest entry locked no later than `at` and captured less than 10 whole
// seconds before it.
std::optional<uint64_t> triggering_keystroke(core::SteadyTime at) {
  auto ring = keyboard::key_timing_records();
  for (auto it = ring.rbegin(); it != ring.rend(); ++it) {
    if (!it->locked_at || *it->locked_at > at) continue;
    if (std::chrono::duration_cast<seconds>(at - it->received_at) >= kKeystrokeAgeLimit) continue;
    return it->seq;
  }
  return std::nullopt;
}

std::string keystroke_part(const ExpansionTimingRecord& r) {
  if (!r.keystroke_id) return {};
  for (const auto& e : keyboard::key_timing_records()) {
    if (e.seq != *r.keystroke_id) continue;
    std::string pre = fmt::format("pipe:{:.1f}", e.wall_ms - static_cast<double>(e.event_ms));
    if (e.locked_at) pre += fmt::format(",lock:{:.1f}", ms_between(e.received_at, *e.locked_at));
    pre += fmt::format(",t0:{:.1f}", ms_between(e.received_at, r.start));
    if (e.routed_at) pre += fmt::format(",dec:{:.1f}", ms_between(e.received_at, *e.routed_at));
    return " key_at=" + std::to_string(e.seq) + " pre=" + pre;
  }
  return {};
}

std::string or_dash(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

void expansion_timing_begin(std::string_view source, core::SteadyTime at) {
  ExpansionTimingRecord r;
  r.phases.reserve(kPhasesReserved);
  r.start = r.last_mark = at;
  r.source = std::string(source);
  if (source == "auto" || source == "tab") r.keystroke_id = triggering_keystroke(at);
  t_record = std::move(r);
}

void expansion_timing_ensure() {
  auto now = core::clock().now();
  if (t_record && std::chrono::duration_cast<seconds>(now - t_record->start) < kEnsureReuseLimit) return;
  expansion_timing_begin("other", now);
}

void expansion_timing_reset() { t_record.reset(); }

void expansion_timing_mark(std::string_view label) {
  if (!t_record) return;
  auto now = core::clock().now();
  double ms = ms_between(t_record->last_mark, now);
  t_record->last_mark = now;
  for (auto& [name, total] : t_record->phases) {
    if (name == label) {
      total += ms;
      return;
    }
  }
  t_record->phases.emplace_back(std::string(label), ms);
}

void expansion_timing_set_content_kind(std::string_view kind) {
  if (t_record) t_record->content_kind = std::string(kind);
}

void expansion_timing_set_method(std::string_view method) {
  if (t_record) t_record->method = std::string(method);
}

void expansion_timing_set_strategy(ExpansionStrategy strategy) {
  if (t_record) t_record->strategy = strategy == ExpansionStrategy::FastClipboard ? "FastClipboard" : "UnicodeInput";
}

void expansion_timing_set_sizes(uint64_t delete_count, uint64_t output_count) {
  if (!t_record) return;
  t_record->delete_count = delete_count;
  t_record->output_count = output_count;
}

void expansion_timing_set_restore_delay(uint32_t ms) {
  if (t_record) t_record->restore_delay = ms;
}

void expansion_timing_finish(bool ok) {
  if (!t_record) return;
  ExpansionTimingRecord r = std::move(*t_record);
  t_record.reset();
  auto now = core::clock().now();
  std::string phases;
  for (const auto& [label, ms] : r.phases) {
    if (!phases.empty()) phases += ",";
    phases += fmt::format("{}:{:.1f}", label, ms);
  }
  double tail = ms_between(r.last_mark, now);
  if (tail >= kTailMinimumMs) {
    if (!phases.empty()) phases += ",";
    phases += fmt::format("tail:{:.1f}", tail);
  }
  std::string line = "done src=" + r.source + " kind=" + or_dash(r.content_kind) +
                     " strategy=" + or_dash(r.strategy) + " path=" + or_dash(r.method) +
                     " ok=" + (ok ? "true" : "false") +
                     " took_ms=" + fmt::format("{:.1f}", ms_between(r.start, now)) +
                     " del=" + std::to_string(r.delete_count) + " out=" + std::to_string(r.output_count) +
                     " restore_in=" + (r.restore_delay ? std::to_string(*r.restore_delay) : "-") +
                     " class= control= exe= phases=" + phases + keystroke_part(r);
  app::session_log_line(app::LogLevel::Info, "expansion", line);
}

}  // namespace quillon::expansion
