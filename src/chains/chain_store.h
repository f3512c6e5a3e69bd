// The chain store: the user's chains, kept in chains.json in the data folder
// on app::JsonFileStore (loaded on first use; an unreadable file is set aside
// and the store starts empty; every change saved whole with the signed-in
// account as `ownerId`, then recorded as a sync change of Chains).
//
// The keyboard hook and the radial menu read the published snapshot only;
// the commands change the store under its writer lock. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "chains/chain_record.h"
#include "core/result.h"

namespace quillon::chains {

inline constexpr const char* kChainsFile = "chains.json";

// The published copy (never null).
std::shared_ptr<const ChainsData> chains_snapshot();
// A copy of the first chain with exactly that id.
std::optional<Chain> chain_find(const std::string& id);

// Inserts or replaces the chain with the same id, stamping its times with
// `now` (an unchanged chain keeps its `updatedAt`); answers the chain as
// stored, or the save's error text (the change stays in memory).
core::Result<Chain> chain_store_upsert(Chain incoming, const std::string& now);
// Removes every chain with the id; answers whether any was, or the save's
// error text. Nothing is written when none matched.
core::Result<bool> chain_store_delete(const std::string& id);

// Replaces the store with the file's content (sync, sign-in); a file that
// cannot be read keeps the store and answers the reason.
core::Status chains_reload();
// Forgets the store: the next use loads the file (sign-out, user switch).
void chains_store_reset();

}  // namespace quillon::chains
