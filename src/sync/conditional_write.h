// What the routes that write a cloud file conditionally (the write names the
// copy it replaces, sync_storage_upload_if) share: how many times one pass
// tries, and the read of the cloud copy after a refused write. Blocks the
// caller's thread for the request, like every call of sync_api.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "sync/sync_api.h"
#include "sync/sync_manager.h"

namespace quillon::sync {

// How many times one pass writes a file whose cloud copy keeps changing
// under it before it leaves the file to the next pass.
inline constexpr int kConditionalWriteAttempts = 3;

// The cloud copy as it is now (read again after a refused write): its bytes,
// none (no file), or the download's error.
core::Result<std::optional<std::string>> sync_storage_read_current(const SyncApi& api, std::string_view path);

// The two log lines of a refused write, and the outcome of a file left to
// the next pass after its last refused try.
void conditional_write_log_refused(std::string_view file);
SyncFileOutcome conditional_write_deferred(std::string_view file);

// One pass's conditional write of `file`: `settle()` merges and writes it and
// answers `.stale` (the write was refused: another device wrote the file in
// between) or its `.outcome`; after a refusal `reread()` reads both sides again
// and the write is tried anew, at most kConditionalWriteAttempts times.
template <typename Settle, typename Reread>
core::Result<SyncFileOutcome> conditional_write_retry(std::string_view file, Settle settle, Reread reread) {
  for (int attempt = 1;; ++attempt) {
    auto settled = settle();
    if (!settled) return std::move(settled).take_error();
    if (!settled->stale) return std::move(settled->outcome);
    if (attempt == kConditionalWriteAttempts) return conditional_write_deferred(file);
    conditional_write_log_refused(file);
    if (core::Status st = reread(); !st) return std::move(st).take_error();
  }
}

}  // namespace quillon::sync
