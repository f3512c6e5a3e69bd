#include "chains/chain_store.h"

#include <algorithm>

#include "app/json_file_store.h"
#include "sync/sync_record_change.h"

namespace quillon::chains {

namespace {

using Store = app::JsonFileStore<ChainsData>;

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<ChainsData>{
      .file_name = kChainsFile,
      .log_target = "chain",
      .per_user = true,
      .parse = [](std::string_view text) { return chains_data_from_text(text); },
      .serialize = [](const ChainsData& d) { return chains_data_to_pretty_json(d); },
      .empty = {},
      .after_load = {},
      .stamp_owner = [](ChainsData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::Chains); },
  });
  return *s;
}

// The comparison form: the chain as received with `updatedAt` emptied.
std::string content_text(Chain c) {
  c.updatedAt.clear();
  return chain_to_json(c);
}

}  // namespace

std::shared_ptr<const ChainsData> chains_snapshot() { return store().snapshot(); }

std::optional<Chain> chain_find(const std::string& id) {
  auto snap = store().snapshot();
  for (const auto& c : snap->chains)
    if (c.id == id) return c;
  return std::nullopt;
}

core::Result<Chain> chain_store_upsert(Chain incoming, const std::string& now) {
  auto w = store().write();
  auto& list = w->chains;
  auto it = std::find_if(list.begin(), list.end(), [&](const Chain& c) { return c.id == incoming.id; });
  if (it == list.end()) {
    if (incoming.createdAt.empty()) incoming.createdAt = now;
    incoming.updatedAt = now;
    list.push_back(incoming);
  } else {
    const bool unchanged = content_text(*it) == content_text(incoming);
    if (incoming.createdAt.empty()) incoming.createdAt = it->createdAt;
    incoming.updatedAt = unchanged && !it->updatedAt.empty() ? it->updatedAt : now;
    *it = incoming;
  }
  if (auto st = store().save(std::move(w)); !st) return core::err(st.error());
  return incoming;
}

core::Result<bool> chain_store_delete(const std::string& id) {
  auto w = store().write();
  if (std::erase_if(w->chains, [&](const Chain& c) { return c.id == id; }) == 0) {
    w.discard();
    return false;
  }
  if (auto st = store().save(std::move(w)); !st) return core::err(st.error());
  return true;
}

core::Status chains_reload() { return store().reload(); }

void chains_store_reset() { store().reset(); }

}  // namespace quillon::chains
