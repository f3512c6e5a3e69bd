#include "windows/activation_trace.h"

#include <chrono>
#include <mutex>

#include "app/logger.h"

namespace quillon::windows {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr std::chrono::seconds kTriggerWindow{2};

struct Pending {
  std::mutex mu;
  uint64_t counter = 0;
  std::optional<ActivationTrace> trace;
};
Pending& pending() {
  static auto* p = new Pending;
  return *p;
}

uint64_t since(core::SteadyTime from) {
  auto d = core::clock().now() - from;
  return d.count() < 0 ? 0 : static_cast<uint64_t>(duration_cast<milliseconds>(d).count());
}

void write(const ActivationTrace& t) {
  app::session_log_line(app::LogLevel::Info, t.mode, activation_trace_text(t));
}

void mark(std::optional<uint64_t> ActivationTrace::*stage) {
  std::lock_guard g(pending().mu);
  if (pending().trace) (*pending().trace).*stage = since(pending().trace->entered);
}

}  // namespace

std::string activation_trace_text(const ActivationTrace& t) {
  auto total = [](std::optional<uint64_t> v) { return v ? std::to_string(*v) + "ms" : std::string("-"); };
  auto stage = [](std::optional<uint64_t> v) { return v ? "+" + std::to_string(*v) + "ms" : std::string("-"); };
  std::optional<uint64_t> to_paint;
  if (t.trigger_to_enter && t.painted) to_paint = *t.trigger_to_enter + *t.painted;
  return "activation gen=" + std::to_string(t.gen) + " trigger_to_enter=" + total(t.trigger_to_enter) +
         " cold=" + (t.created > 0 ? "true" : "false") + " created=" + std::to_string(t.created) +
         " placed=" + std::to_string(t.placed) + " monitors=" + std::to_string(t.monitors) +
         " prepared=" + stage(t.prepared) + " emit=" + stage(t.emit) + " revealed=" + stage(t.revealed) +
         " painted=" + stage(t.painted) + " trigger_to_paint=" + total(to_paint);
}

uint64_t activation_trace_start(const std::string& mode, std::optional<core::SteadyTime> trigger) {
  const auto now = core::clock().now();
  ActivationTrace t;
  t.mode = mode;
  t.entered = now;
  if (trigger && now - *trigger < kTriggerWindow && now >= *trigger)
    t.trigger_to_enter = static_cast<uint64_t>(duration_cast<milliseconds>(now - *trigger).count());
  std::optional<ActivationTrace> replaced;
  {
    std::lock_guard g(pending().mu);
    t.gen = ++pending().counter;
    replaced = std::move(pending().trace);
    pending().trace = t;
  }
  if (replaced) write(*replaced);
  return t.gen;
}

void activation_trace_prepared(uint32_t created, uint32_t placed, uint32_t monitors) {
  std::lock_guard g(pending().mu);
  auto& t = pending().trace;
  if (!t) return;
  t->prepared = since(t->entered);
  t->created = created;
  t->placed = placed;
  t->monitors = monitors;
}

void activation_trace_emit() { mark(&ActivationTrace::emit); }
void activation_trace_revealed() { mark(&ActivationTrace::revealed); }

void activation_trace_painted(uint64_t gen) {
  std::optional<ActivationTrace> done;
  {
    std::lock_guard g(pending().mu);
    auto& t = pending().trace;
    if (!t || t->gen != gen) return;
    t->painted = since(t->entered);
    done = std::move(t);
    t.reset();
  }
  write(*done);
}

void activation_trace_finish(const std::string& mode) {
  std::optional<ActivationTrace> done;
  {
    std::lock_guard g(pending().mu);
    auto& t = pending().trace;
    if (!t || t->mode != mode) return;
    done = std::move(t);
    t.reset();
  }
  write(*done);
}

}  // namespace quillon::windows
