#include "expansion/delivery/pasteboard_restore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "app/logger.h"
#include "core/clock.h"
#include "core/heap.h"
#include "expansion/delivery/delivery_worker.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "expansion/delivery/paste_services.h"

namespace quillon::expansion {

namespace {

namespace mac = platform::macos;

constexpr size_t kLargeRestoreText = size_t{1} << 20;

struct PendingRestore {
  PasteboardSnapshot snapshot;
  std::optional<std::string> expected;
  uint32_t delay_ms = 0;
};

struct RestoreState {
  std::atomic<uint64_t> generation{0};
  std::mutex mu;
  // Shared with the restore that waits for it; read-only once handed over.
  std::shared_ptr<const PendingRestore> slot;
};

RestoreState& state() {
  static auto* s = new RestoreState;
  return *s;
}

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, "expansion", message); }

// Empties the slot when no newer capture has happened since `generation`.
void slot_clear_if_current(uint64_t generation) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (s.generation.load() == generation) s.slot.reset();
}

// On the delivery worker, once the delay has passed.
void restore_run(const PendingRestore& job, uint64_t generation) {
  auto& s = state();
  const std::string superseded = "clipboard restore superseded (gen " + std::to_string(generation) + ")";
  if (s.generation.load() != generation) return log(app::LogLevel::Debug, superseded);
  auto lock = mac::textacq_lock();
  if (s.generation.load() != generation) return log(app::LogLevel::Debug, superseded);
  if (job.expected) {
    auto now = mac::clipboard_get_text();
    if (!now.ok() || !texts_equal_ignoring_crlf(now.value(), *job.expected)) {
      log(app::LogLevel::Info, "clipboard restore skipped: content changed since paste");
      slot_clear_if_current(generation);
      return;
    }
  }
  if (auto w = mac::clipboard_write_data(job.snapshot); w.ok())
    log(app::LogLevel::Debug, "clipboard restored (gen " + std::to_string(generation) + ")");
  else
    log(app::LogLevel::Error, "Failed to restore clipboard: " + w.error());
  slot_clear_if_current(generation);
}

}  // namespace

PasteboardCapture clipboard_capture_for_restore() {
  auto& s = state();
  s.generation.fetch_add(1);
  std::shared_ptr<const PendingRestore> pending;
  {
    std::lock_guard g(s.mu);
    pending = std::exchange(s.slot, nullptr);
  }
  PasteboardCapture out;
  if (pending) {
    log(app::LogLevel::Info, "clipboard save: inherited pending restore payload");
    out.snapshot = pending->snapshot;
    out.inherited = true;
    out.inherited_expected = pending->expected;
    out.inherited_delay_ms = pending->delay_ms;
    return out;
  }
  // The platform's read never fails: a missing pasteboard reads as empty.
  out.snapshot = mac::pasteboard_read_items();
  return out;
}

void clipboard_restore_schedule(const std::optional<PasteboardSnapshot>& snapshot,
                                std::optional<std::string> expected, uint32_t delay_ms) {
  if (!snapshot) return;
  auto& s = state();
  uint64_t generation = s.generation.load();
  auto job = std::make_shared<const PendingRestore>(PendingRestore{*snapshot, std::move(expected), delay_ms});
  {
    std::lock_guard g(s.mu);
    s.slot = job;
  }
  // After a long text the freed pages go back to the system: the restore is
  // the last step that holds a copy of it.
  const bool large = job->expected && job->expected->size() > kLargeRestoreText;
  auto started = delivery_worker().run_after(std::chrono::milliseconds(delay_ms), [job, generation, large]() mutable {
    restore_run(*job, generation);
    job.reset();
    if (large) core::return_free_heap();
  });
  // The slot keeps the contents: the next capture takes them over.
  if (!started.ok()) log(app::LogLevel::Error, "Failed to restore clipboard: " + started.error());
}

void clipboard_restore_after_failed_delete(const PasteboardCapture& capture) {
  if (!capture.inherited) return;
  clipboard_restore_schedule(capture.snapshot, capture.inherited_expected, capture.inherited_delay_ms);
}

void clipboard_restore_reset_for_testing() {
  auto& s = state();
  std::lock_guard g(s.mu);
  s.generation.fetch_add(1);
  s.slot.reset();
}

}  // namespace quillon::expansion
