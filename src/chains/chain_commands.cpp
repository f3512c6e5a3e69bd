#include "chains/chain_commands.h"

#include <utility>

#include "chains/chain_runner.h"
#include "chains/chain_store.h"
#include "core/input_text.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::chains {

nlohmann::ordered_json chains_get_all() { return chains_value(chains_snapshot()->chains); }

core::Result<nlohmann::ordered_json> chain_upsert(Chain chain) {
  // Its id, name and shortcut pass the one length check before the store changes.
  for (auto [what, text] : {std::pair{"id", &chain.id}, std::pair{"name", &chain.name}})
    if (auto st = core::check_name_length(what, *text); !st) return core::err(st.error());
  if (chain.shortcut)
    if (auto st = core::check_name_length("shortcut", *chain.shortcut); !st) return core::err(st.error());
  auto stored = chain_store_upsert(std::move(chain), sync::utc_stamp_now());
  if (!stored) return core::err(stored.error());
  return chain_value(*stored);
}

core::Status chain_delete(std::string id) {
  auto removed = chain_store_delete(id);
  if (!removed) return core::err(removed.error());
  if (*removed) (void)sync::tombstone_record(id, "Chains");
  return {};
}

void chain_run(std::string id) { chain_start(id); }

bool chain_abort() { return chain_request_abort("frontend abort request"); }

}  // namespace quillon::chains
