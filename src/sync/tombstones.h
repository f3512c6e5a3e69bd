// Tombstones: the record of deleted synced records, so that a sync pass does
// not bring them back from another machine. The store of tombstones
// (tombstones.json) and its merge belong to the sync feature, which fills
// these two call points; until it lands they record nothing (there is no
// sync pass yet that could resurrect a record).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillon::sync {

// Call point: records that the record `id` of the kind `file_type` (its
// name, e.g. "Chords") was deleted. Filled by the sync feature.
core::Status tombstone_record(std::string_view id, std::string_view file_type);
// Call point: forgets the tombstones of these ids (a record was re-created).
// Filled by the sync feature.
core::Status tombstones_forget(const std::vector<std::string>& ids);

}  // namespace quillon::sync
