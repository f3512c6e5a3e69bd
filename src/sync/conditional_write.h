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

namespace quillon::sync {

// How many times one pass writes a file whose cloud copy keeps changing
// under it before it leaves the file to the next pass.
inline constexpr int kConditionalWriteAttempts = 3;

// The cloud copy as it is now (read again after a refused write): its bytes,
// none (no file), or the download's error.
core::Result<std::optional<std::string>> sync_storage_read_current(const SyncApi& api, std::string_view path);

}  // namespace quillon::sync
