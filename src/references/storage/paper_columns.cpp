#include "references/storage/paper_columns.h"

#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "sync/sync_record_change.h"

namespace quillon::references {

core::Status papers_set_kind(std::string_view id, PaperKind kind) {
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto st = lock->db().prepare("UPDATE papers SET kind = ?1, updated_at = ?2 WHERE id = ?3");
    if (!st) return std::move(st).take_error();
    if (auto r = st->bind(1, enum_text(kind)).bind(2, references_now_ms()).bind(3, id).run(); !r) return r;
  }
  sync::sync_record_change(sync::SyncFileType::Papers);
  return {};
}

core::Status paper_file_path_update(std::string_view id, const std::string& file_path) {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  auto st = lock->db().prepare("UPDATE papers SET file_path = ?1, updated_at = ?2 WHERE id = ?3");
  if (!st) return std::move(st).take_error();
  return st->bind(1, std::string_view(file_path)).bind(2, references_now_ms()).bind(3, id).run();
}

}  // namespace quillon::references
