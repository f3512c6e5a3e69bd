#include "tether/inbox/transfer_indicator.h"

#include <atomic>

#include "app/logger.h"
#include "tether/mod/threads.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

// The badge follows the pointer at these placement numbers.
constexpr int32_t kTransferYOffset = 10, kTransferWidth = 47, kTransferHeight = 14, kTransferOrder = 36;

std::atomic<uint64_t> g_generation{0};
std::mutex g_mu;
TransferRecord& record() {
  static auto* r = new TransferRecord();
  return *r;
}

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

void spawn(std::function<void()> fn) {
  if (auto st = tether_work_threads().spawn(std::move(fn)); !st)
    log(app::LogLevel::Warn, "transfer indicator could not start: " + st.error());
}

const char* dir_name(TransferDir d) { return d == TransferDir::Receive ? "receive" : "send"; }

}  // namespace

uint8_t transfer_percent(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  const uint64_t scaled = done > UINT64_MAX / 100 ? UINT64_MAX : done * 100;
  return static_cast<uint8_t>(std::min<uint64_t>(100, scaled / total));
}

void tether_transfer_begin(TransferDir dir) {
  const uint64_t gen = ++g_generation;
  bool shown_before = false;
  {
    std::lock_guard g(g_mu);
    shown_before = record().last_update.has_value();
    record() = TransferRecord{core::clock().now(), gen, dir, TransferState::Running, 0};
  }
  auto parts = tether_parts();
  if (!parts.app_running || !parts.app_running()) return;
  spawn([gen, dir, shown_before] { tether_transfer_indicator_worker(gen, dir, shown_before); });
}

void tether_transfer_progress(TransferDir dir, uint64_t done, uint64_t total) {
  const uint8_t pct = transfer_percent(done, total);
  {
    std::lock_guard g(g_mu);
    auto& r = record();
    const auto now = core::clock().now();
    if (!r.last_update || r.dir != dir || r.state != TransferState::Running || r.pct == pct ||
        now - *r.last_update < kTransferProgressGap)
      return;
    r.pct = pct;
    r.last_update = now;
  }
  tether_transfer_indicator_emit(dir, pct, "running");
}

void tether_transfer_finish(TransferDir dir, bool success) {
  uint64_t gen = 0;
  {
    std::lock_guard g(g_mu);
    auto& r = record();
    if (!r.last_update || r.dir != dir) return;
    r.state = success ? TransferState::Done : TransferState::Failed;
    gen = r.generation;
  }
  tether_transfer_indicator_emit(dir, success ? 100 : 0, success ? "done" : "failed");
  spawn([gen] { tether_transfer_indicator_hide(gen); });
}

void tether_transfer_indicator_emit(TransferDir dir, uint8_t pct, const char* state) {
  auto emit = tether_parts().overlay.emit;
  if (!emit) return;
  nlohmann::ordered_json payload;
  payload["dir"] = dir_name(dir);
  payload["pct"] = pct;
  payload["state"] = state;
  emit(kTransferWindow, kTransferStateEvent, payload);
}

void tether_transfer_indicator_worker(uint64_t generation, TransferDir dir, bool shown_before) {
  auto ops = tether_parts().overlay;
  if (!ops.ensure_ready || !ops.show) return;
  const bool cold = ops.missing && ops.missing(kTransferWindow);
  const auto requested = core::clock().now();
  if (auto ready = ops.ensure_ready(kTransferWindow); !ready) {
    log(app::LogLevel::Warn, "transfer indicator window unavailable: " + ready.error());
    return;
  }
  TransferState state;
  {
    std::lock_guard g(g_mu);
    if (!record().last_update || record().generation != generation) return;
    state = record().state;
  }
  if (state == TransferState::Running) tether_transfer_indicator_emit(dir, 0, "running");
  else if (state == TransferState::Done) tether_transfer_indicator_emit(dir, 100, "done");
  else tether_transfer_indicator_emit(dir, 0, "failed");
  // A window still up from the transfer before stays where it is.
  if (shown_before && !cold) return;
  ops.show(kTransferWindow, kTransferYOffset, kTransferWidth, kTransferHeight, kTransferOrder);
  if (ops.shown_note) ops.shown_note(kTransferWindow, cold, requested);
}

void tether_transfer_indicator_hide(uint64_t generation) {
  core::clock().sleep_for(kTransferHideDelay);
  {
    std::lock_guard g(g_mu);
    if (!record().last_update || record().generation != generation) return;
    record().last_update.reset();
  }
  if (auto hide = tether_parts().overlay.hide) hide(kTransferWindow);
}

TransferRecord tether_transfer_record() {
  std::lock_guard g(g_mu);
  return record();
}

}  // namespace quillon::tether
