#include "autorun/autorun_store.h"

#include "app/json_file_store.h"
#include "core/env.h"
#include "sync/sync_record_change.h"

namespace quillon::autorun {

namespace {

using Store = app::JsonFileStore<AutorunData>;
using Ledger = app::JsonFileStore<LedgerFile>;

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<AutorunData>{
      .file_name = kAutorunFile,
      .log_target = "autorun",
      .per_user = true,
      .parse = [](std::string_view text) { return autorun_data_from_text(text); },
      .serialize = [](const AutorunData& d) { return autorun_data_to_pretty_json(d); },
      .encode = {},
      .empty = {},
      .after_load = {},
      .stamp_owner = [](AutorunData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::Autorun); },
  });
  return *s;
}

Ledger& ledger() {
  static auto* s = new Ledger(app::JsonFileSpec<LedgerFile>{
      .file_name = kLedgerFile,
      .log_target = "autorun",
      .per_user = true,
      .parse = [](std::string_view text) { return ledger_from_text(text); },
      .serialize = [](const LedgerFile& l) { return ledger_to_pretty_json(l); },
      .encode = {},
      .empty = {},
      .after_load = {},
      .stamp_owner = {},
      .after_save = {},
  });
  return *s;
}

}  // namespace

AutorunData autorun_snapshot() { return *store().snapshot(); }

core::Status autorun_store_change(const std::function<bool(AutorunData&)>& change) { return store().update(change); }

core::Status autorun_data_reload() { return store().reload(); }
void autorun_store_reset() { store().reset(); }

LedgerFile autorun_ledger_load() { return *ledger().snapshot(); }

core::Status autorun_ledger_replace(LedgerFile value) {
  return ledger().update([&](LedgerFile& l) {
    l = std::move(value);
    return true;
  });
}

void autorun_ledger_remove() {
  auto path = ledger().path();
  if (core::env().exists(path)) (void)core::env().remove_file(path);
  ledger().reset();
}

void autorun_ledger_reset() { ledger().reset(); }

}  // namespace quillon::autorun
