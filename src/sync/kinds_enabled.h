// Which kinds take part in sync under the current settings: the unprotected
// passwords and the two vault kinds while "vaultCloudSyncEnabled" is on, the
// references library's papers and folders while "referencesEnabled" is on,
// every other kind always. The settings are read afresh at every call;
// settings that cannot be read switch the five optional kinds off. Any thread.
#pragma once

#include <vector>

#include "sync/sync_file_type.h"

namespace quillon::sync {

bool sync_file_type_enabled(SyncFileType kind);
// The enabled kinds in kind order.
std::vector<SyncFileType> sync_file_types_enabled();

}  // namespace quillon::sync
