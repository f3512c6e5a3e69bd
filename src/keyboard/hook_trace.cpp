#include "keyboard/hook_trace.h"

#include <iterator>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/clock.h"

namespace quillon::keyboard {

namespace {

struct TraceRing {
  bool active = false;
  core::SteadyTime start{};
  std::vector<std::pair<const char*, core::SteadyTime>> marks;
};
thread_local TraceRing t_trace;
inline constexpr size_t kTraceMaxMarks = 64;

double ms_between(core::SteadyTime a, core::SteadyTime b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

void hook_trace_begin() {
  t_trace.active = true;
  t_trace.start = core::clock().now();
  t_trace.marks.clear();
  t_trace.marks.reserve(16);
}

void hook_trace_mark(const char* label) {
  if (!t_trace.active || t_trace.marks.size() >= kTraceMaxMarks) return;
  t_trace.marks.emplace_back(label, core::clock().now());
}

HookTrace hook_trace_end() {
  HookTrace t;
  auto now = core::clock().now();
  if (!t_trace.active) return t;
  core::SteadyTime prev = t_trace.start;
  for (auto& [label, at] : t_trace.marks) {
    fmt::format_to(std::back_inserter(t.steps), "{}:{:.1f},", label, ms_between(prev, at));
    prev = at;
  }
  fmt::format_to(std::back_inserter(t.steps), "end:{:.1f}", ms_between(prev, now));
  t.total_ms = ms_between(t_trace.start, now);
  t_trace.active = false;
  t_trace.marks.clear();
  return t;
}

}  // namespace quillon::keyboard
