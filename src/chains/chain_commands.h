// The bodies of the chain commands. The command table reads the arguments
// and applies the sign-in gate first. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "chains/chain_record.h"
#include "core/result.h"

namespace quillon::chains {

nlohmann::ordered_json chains_get_all();
core::Result<nlohmann::ordered_json> chain_upsert(Chain chain);
// Null also for an id no chain has (nothing written, no tombstone).
core::Status chain_delete(std::string id);
// Null whatever the runner decides (refusals are logged).
void chain_run(std::string id);
bool chain_abort();

}  // namespace quillon::chains
