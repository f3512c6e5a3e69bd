// The delays and limits of the sync engine, named in one place. The two a
// pass waits on travel in its SyncApi (`timing`), where a test shortens them.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillon::sync {

// The metadata download of a pass: past this it counts as offline.
inline constexpr std::chrono::milliseconds kMetadataTimeout{15000};
// A file the metadata lists but the storage lacks is asked for again after this.
inline constexpr std::chrono::milliseconds kMissingFileRetry{2000};
// The background loop's tick.
inline constexpr std::chrono::milliseconds kLoopTick{1000};
// The loop's triggers (milliseconds since the loop started or a pass ended).
inline constexpr int64_t kStartupEarliestMs = 2000;   // with the zcrypt key held
inline constexpr int64_t kStartupLatestMs = 9999;     // a startup pass after this in any case
inline constexpr int64_t kChangeSettledMs = 4999;     // quiet time after the last write
inline constexpr int64_t kChangeLongestWaitMs = 30000;  // a steady stream of writes waits no longer
inline constexpr int64_t kChangeAfterPassMs = 29999;  // since the last pass ended
inline constexpr uint32_t kMuteAfterEmptyChangePasses = 3;
inline constexpr uint64_t kIntervalRereadTicks = 60;

struct SyncTiming {
  std::chrono::milliseconds metadata_timeout = kMetadataTimeout;
  std::chrono::milliseconds missing_file_retry = kMissingFileRetry;
};

}  // namespace quillon::sync
