#include "references/storage/folders.h"

#include <fmt/format.h>

#include "crypto/uuid.h"
#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/row_reader.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"

namespace quillon::references {

namespace {

constexpr std::string_view kColumns = "id, name, parent_id, color, sort_order, created_at, updated_at";

core::Result<ReferenceFolder> folder_from_row(const Statement& row) {
  RowReader r(row);
  ReferenceFolder f;
  f.id = r.text(0);
  f.name = r.text(1);
  f.parentId = r.opt_text(2);
  f.color = r.opt_text(3);
  f.sortOrder = r.i32(4);
  f.createdAt = r.int64(5);
  f.updatedAt = r.int64(6);
  if (r.failed()) return core::err(r.error());
  return f;
}

template <class Bind>
core::Status run_statement(Db& db, std::string_view sql, Bind bind) {
  auto st = db.prepare(sql);
  if (!st) return std::move(st).take_error();
  bind(*st);
  return st->run();
}

}  // namespace

core::Result<std::vector<ReferenceFolder>> reference_folders_list() {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  return reference_folders_list_locked(lock->db());
}

core::Result<std::vector<ReferenceFolder>> reference_folders_list_locked(Db& db) {
  auto st = db.prepare(fmt::format("SELECT {} FROM reference_folders ORDER BY sort_order, name", kColumns));
  if (!st) return std::move(st).take_error();
  std::vector<ReferenceFolder> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    if (auto f = folder_from_row(*st)) out.push_back(std::move(*f));
  }
  return out;
}

core::Result<ReferenceFolder> reference_folders_create(const ReferenceFolderCreate& create) {
  int64_t now = references_now_ms();
  ReferenceFolder f{crypto::new_uuid_v4(), create.name, create.parentId, create.color, 0, now, now};
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto st = run_statement(lock->db(),
                            "INSERT INTO reference_folders (id, name, parent_id, color, sort_order, created_at, "
                            "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                            [&](Statement& s) {
                              s.bind(1, std::string_view(f.id)).bind(2, std::string_view(f.name));
                              s.bind(3, f.parentId).bind(4, f.color).bind(5, int64_t{0});
                              s.bind(6, f.createdAt).bind(7, f.updatedAt);
                            });
    if (!st) return std::move(st).take_error();
  }
  sync::sync_record_change(sync::SyncFileType::ReferenceFolders);
  return f;
}

core::Result<ReferenceFolder> reference_folders_update(std::string_view id, const ReferenceFolderUpdate& u) {
  int64_t now = references_now_ms();
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    Db& db = lock->db();
    auto set = [&](std::string_view column, auto bind_value) {
      return run_statement(db, fmt::format("UPDATE reference_folders SET {} = ?1 WHERE id = ?2", column),
                           [&](Statement& s) {
                             bind_value(s);
                             s.bind(2, id);
                           });
    };
    if (u.name) {
      if (auto st = set("name", [&](Statement& s) { s.bind(1, std::string_view(*u.name)); }); !st) return std::move(st).take_error();
    }
    if (u.parentId) {
      if (auto st = set("parent_id", [&](Statement& s) { s.bind(1, *u.parentId); }); !st) return std::move(st).take_error();
    }
    if (u.color) {
      if (auto st = set("color", [&](Statement& s) { s.bind(1, *u.color); }); !st) return std::move(st).take_error();
    }
    if (u.sortOrder) {
      if (auto st = set("sort_order", [&](Statement& s) { s.bind(1, int64_t{*u.sortOrder}); }); !st)
        return std::move(st).take_error();
    }
    if (auto st = set("updated_at", [&](Statement& s) { s.bind(1, now); }); !st) return std::move(st).take_error();
  }
  ReferenceFolder out;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto st = lock->db().prepare(fmt::format("SELECT {} FROM reference_folders WHERE id = ?1", kColumns));
    if (!st) return std::move(st).take_error();
    st->bind(1, id);
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) return core::err("Query returned no rows");
    auto f = folder_from_row(*st);
    if (!f) return std::move(f).take_error();
    out = std::move(*f);
  }
  sync::sync_record_change(sync::SyncFileType::ReferenceFolders);
  return out;
}

core::Result<bool> reference_folders_delete_locked(Db& db, std::string_view id, int64_t now) {
  auto papers = db.prepare("SELECT id FROM papers WHERE folder_id = ?1");
  if (!papers) return std::move(papers).take_error();
  auto row = papers->bind(1, id).step();
  if (!row) return std::move(row).take_error();
  const bool had_papers = *row;
  auto bind_now_id = [&](Statement& s) { s.bind(1, now).bind(2, id); };
  if (auto st = run_statement(db, "UPDATE papers SET folder_id = NULL, updated_at = ?1 WHERE folder_id = ?2", bind_now_id); !st)
    return std::move(st).take_error();
  if (auto st = run_statement(db, "UPDATE reference_folders SET parent_id = NULL, updated_at = ?1 WHERE parent_id = ?2",
                              bind_now_id);
      !st)
    return std::move(st).take_error();
  if (auto st = run_statement(db, "DELETE FROM reference_folders WHERE id = ?1", [&](Statement& s) { s.bind(1, id); }); !st)
    return std::move(st).take_error();
  return had_papers;
}

core::Status reference_folders_delete(std::string_view id) {
  int64_t now = references_now_ms();
  bool had_papers = false;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto deleted = reference_folders_delete_locked(lock->db(), id, now);
    if (!deleted) return std::move(deleted).take_error();
    had_papers = *deleted;
  }
  (void)sync::tombstone_record(id, "ReferenceFolders");
  sync::sync_record_change(sync::SyncFileType::ReferenceFolders);
  if (had_papers) sync::sync_record_change(sync::SyncFileType::Papers);
  return {};
}

core::Status reference_folders_upsert_locked(Db& db, const ReferenceFolder& f) {
  return run_statement(db,
                       "INSERT INTO reference_folders (id, name, parent_id, color, sort_order, created_at, updated_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
                       "parent_id = excluded.parent_id, color = excluded.color, sort_order = excluded.sort_order, "
                       "created_at = MIN(reference_folders.created_at, excluded.created_at), "
                       "updated_at = excluded.updated_at",
                       [&](Statement& s) {
                         s.bind(1, std::string_view(f.id)).bind(2, std::string_view(f.name));
                         s.bind(3, f.parentId).bind(4, f.color).bind(5, int64_t{f.sortOrder});
                         s.bind(6, f.createdAt).bind(7, f.updatedAt);
                       });
}

core::Status reference_folders_upsert(const ReferenceFolder& f) {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  return reference_folders_upsert_locked(lock->db(), f);
}

}  // namespace quillon::references
