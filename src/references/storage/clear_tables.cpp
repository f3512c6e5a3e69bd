#include "references/storage/clear_tables.h"

#include "references/storage/connection.h"
#include "references/storage/storage_dir.h"
#include "core/env.h"

namespace quillon::references {

core::Status references_clear_tables() {
  if (!references_db_is_open() && !core::env().exists(references_db_path())) return {};
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  Db& db = lock->db();
  auto tx = Transaction::begin(db);
  if (!tx) return std::move(tx).take_error();
  for (std::string_view sql : {"DELETE FROM paper_references", "DELETE FROM paper_tags", "DELETE FROM papers",
                               "DELETE FROM reference_folders"})
    if (auto st = db.exec(sql); !st) return st;
  return tx->commit();
}

}  // namespace quillon::references
