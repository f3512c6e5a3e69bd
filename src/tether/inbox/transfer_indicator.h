// The transfer badge "tether-transfer": beside the pointer while a file goes
// to or comes from another device, with its direction, percentage and
// outcome ("tether-transfer-state" {dir, pct, state}), gone 0.95 s after the
// transfer ends unless a newer transfer began in between. The file push and
// the file receive call begin, progress and finish; each begun transfer
// raises the generation, so a late worker or hide of an older one changes
// nothing. Progress reaches the page at most every 120 ms and only when the
// percentage changed.
//
// The record is behind one leaf lock; events go out after it is released.
// The window work runs on tether_work_threads(). Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/clock.h"

namespace quillon::tether {

inline constexpr const char* kTransferWindow = "tether-transfer";
inline constexpr const char* kTransferStateEvent = "tether-transfer-state";
inline constexpr std::chrono::milliseconds kTransferHideDelay{950};
inline constexpr std::chrono::milliseconds kTransferProgressGap{120};

enum class TransferDir : uint8_t { Receive, Send };
enum class TransferState : uint8_t { Running, Done, Failed };

// The record: nothing shown (no last update), or the transfer shown now.
struct TransferRecord {
  std::optional<core::SteadyTime> last_update;
  uint64_t generation = 0;
  TransferDir dir = TransferDir::Send;
  TransferState state = TransferState::Running;
  uint8_t pct = 0;
};

// The percentage of done of total: min(100, done * 100 / total), 100 for a
// total of 0.
uint8_t transfer_percent(uint64_t done, uint64_t total);

void tether_transfer_begin(TransferDir dir);
void tether_transfer_progress(TransferDir dir, uint64_t done, uint64_t total);
void tether_transfer_finish(TransferDir dir, bool success);

void tether_transfer_indicator_emit(TransferDir dir, uint8_t pct, const char* state);
void tether_transfer_indicator_worker(uint64_t generation, TransferDir dir, bool shown_before);
void tether_transfer_indicator_hide(uint64_t generation);

// A copy of the record (tests, the status).
TransferRecord tether_transfer_record();

}  // namespace quillon::tether
