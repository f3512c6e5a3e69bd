// The newest update time of a synced kind's content, as the cloud sync
// metadata records it, and the one comparison of update times: byte order,
// never parsed as dates (a fraction of the second sorts after none, "Z"
// after "+00:00").
//
// Each kind's content is scanned for its list keys and the items'
// "updatedAt" only; every other value is skipped without being built, so a
// large notes file is read without a second copy. Strict kinds (snippets,
// templates, profiles, notes, …) need "updatedAt" on every item; tolerant
// kinds (the list stores, chains, gestures, papers, …) count a missing one
// as the empty text. A read key given twice, a list that is not an array, an
// item that is neither object nor array, or text after the document makes
// the content unreadable. An array stands for an object by position.
// Pure except for the vault kinds, which read their file's time. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sync/sync_file_type.h"

namespace quillon::sync {

// True when `a` sorts after `b` as bytes (a longer text after its prefix).
bool updated_at_is_newer(std::string_view a, std::string_view b);

// The greatest item time of the content; none when it is unreadable or has
// no item. "Settings" answers its non-empty "settingsUpdatedAt"; "Vault" and
// "VaultConfig" ignore the content and answer their local file's
// modification time (none when it is missing).
std::optional<std::string> sync_latest_updated_at(SyncFileType kind, std::string_view content);

}  // namespace quillon::sync
