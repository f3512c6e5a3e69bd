#include "notes/notes_commands.h"

#include <algorithm>
#include <unordered_set>

#include "app/logger.h"
#include "core/input_text.h"
#include "crypto/uuid.h"
#include "notes/images.h"
#include "notes/note_sealing.h"
#include "notes/note_text.h"
#include "notes/note_tree.h"
#include "notes/store_change.h"
#include "sync/tombstones.h"
#include "vault/vault_session.h"
#include "zcrypt/key_slot.h"

namespace quillon::notes {

namespace {

constexpr std::string_view kRekeyTarget = "notes/rekey";
constexpr std::string_view kTombstoneKind = "Notes";
constexpr std::string_view kStranded =
    " (decrypt failed \u2014 possibly stranded under an old vault key; see Recover locked notes)";

auto fail(std::string text) { return core::err(std::move(text)); }

template <class T>
std::string json_array(const std::vector<T>& items, std::string (*one)(const T&)) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += one(items[i]);
  }
  out += ']';
  return out;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void record_tombstones(const std::vector<std::string>& ids) {
  for (const auto& id : ids) (void)sync::tombstone_record(id, kTombstoneKind);
}

void remove_image_files(const std::vector<std::string>& image_ids) {
  for (const auto& id : image_ids) notes_image_remove_files(id);
}

// Removes the notes whose id is listed; answers their images' ids.
std::vector<std::string> remove_notes(NotesData& d, const std::vector<std::string>& ids) {
  std::vector<std::string> images;
  std::erase_if(d.notes, [&](const Note& n) {
    if (!contains(ids, n.id)) return false;
    for (const auto& a : n.images) images.push_back(a.id);
    return true;
  });
  return images;
}

std::optional<crypto::Key32> vault_key_for_lists() {
  if (!vault::vault_auto_lock_check()) return std::nullopt;
  return vault::vault_unlocked_key();
}

}  // namespace

std::vector<Note> notes_list_unsealed() {
  auto key = vault_key_for_lists();
  auto snap = notes_store().snapshot();
  std::vector<Note> out;
  out.reserve(snap->notes.size());
  for (const auto& n : snap->notes) {
    if (!n.locked) {
      if (!n.encrypted) out.push_back(n);
      continue;
    }
    if (!key) continue;
    if (auto open = note_open_copy(n, key)) {
      out.push_back(std::move(*open));
    } else {
      app::session_log_line(app::LogLevel::Warn, kRekeyTarget, "Skipping locked note " + n.id + std::string(kStranded));
    }
  }
  if (key) crypto::wipe(*key);
  return out;
}

std::vector<NoteFolder> notes_folders_list() {
  auto key = vault_key_for_lists();
  auto snap = notes_store().snapshot();
  std::vector<NoteFolder> out;
  for (const auto& f : snap->folders) {
    if (!f.locked) {
      if (!f.encrypted) out.push_back(f);
      continue;
    }
    if (!key) continue;
    if (auto open = folder_open_copy(f, key)) {
      out.push_back(std::move(*open));
    } else {
      app::session_log_line(app::LogLevel::Warn, kRekeyTarget,
                            "Skipping locked folder " + f.id + std::string(kStranded));
    }
  }
  if (key) crypto::wipe(*key);
  return out;
}

std::optional<Note> notes_get_unsealed(const std::string& id) {
  auto snap = notes_store().snapshot();
  const Note* n = note_by_id(*snap, id);
  if (!n) return std::nullopt;
  if (!n->locked) return n->encrypted ? std::nullopt : std::optional<Note>(*n);
  auto key = vault::vault_unlocked_key();
  auto open = note_open_copy(*n, key);
  if (key) crypto::wipe(*key);
  return open;
}

core::Status notes_validate_title(const NotesData& d, const std::string& title,
                                  const std::optional<std::string>& except_id) {
  if (auto st = core::check_name_length("title", title); !st) return st;
  const std::string key = title_key(title);
  if (key.empty()) return fail("Note title is required");
  for (const auto& n : d.notes) {
    if (except_id && n.id == *except_id) continue;
    if (n.noteKind != NoteKind::Normal || n.locked || n.encrypted) continue;
    if (title_key(n.title) == key) return fail("A note with this title already exists");
  }
  return {};
}

core::Result<core::JsonText> cmd_notes_get_all() {
  return core::JsonText{json_array(notes_list_unsealed(), &note_to_json_text)};
}

core::Result<core::JsonText> cmd_notes_get(const std::string& id) {
  auto n = notes_get_unsealed(id);
  return core::JsonText{n ? note_to_json_text(*n) : "null"};
}

core::Result<core::JsonText> cmd_notes_create(const NoteCreate& req) {
  StoreChange c;
  NotesData& d = c.data();
  if (req.folderId && !folder_by_id(d, *req.folderId)) return fail("Folder not found: " + *req.folderId);
  if (auto st = notes_validate_title(d, req.title, std::nullopt); !st) return core::err(st.error());
  Note n;
  n.id = crypto::new_uuid_v4();
  n.title = req.title;
  n.content = req.content.value_or("");
  n.folderId = req.folderId;
  n.createdAt = n.updatedAt = c.now();
  Note reply = n;
  if (note_folder_chain_locked(d, n.folderId)) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot create note in locked folder while vault is locked");
    if (auto st = note_seal_payload(n, *key); !st) return core::err(st.error());
    reply.locked = true;
    reply.encrypted = n.encrypted;
  }
  d.notes.push_back(std::move(n));
  if (auto st = c.save(); !st) return core::err(st.error());
  return core::JsonText{note_to_json_text(reply)};
}

core::Result<core::JsonText> cmd_notes_update(const std::string& id, const NoteUpdate& req) {
  StoreChange c;
  NotesData& d = c.data();
  if (req.folderId && *req.folderId && !folder_by_id(d, **req.folderId))
    return fail("Folder not found: " + **req.folderId);
  if (req.title)
    if (auto st = notes_validate_title(d, *req.title, id); !st) return core::err(st.error());
  Note* n = note_by_id(d, id);
  if (!n) return fail("Note not found: " + id);
  const std::optional<std::string> target = req.folderId ? *req.folderId : n->folderId;
  const bool target_locked = note_folder_chain_locked(d, target);
  if (note_sealed_at_rest(*n)) return fail(std::string(kNotesKeyUnavailable));
  const bool was_locked = n->locked;
  if (was_locked) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot edit locked note while vault is locked");
    auto payload = note_unseal_payload(*n, *key);
    if (!payload) return core::err(payload.error());
    note_apply_payload(*n, std::move(*payload));
  }
  if (req.title) n->title = *req.title;
  if (req.content) n->content = *req.content;
  if (req.folderId) n->folderId = *req.folderId;
  if (req.sortOrder) n->sortOrder = *req.sortOrder;
  if (req.foldedHeadings) n->foldedHeadings = *req.foldedHeadings;
  if (req.starred) n->starred = *req.starred;
  n->updatedAt = c.now();
  Note reply = *n;
  if (was_locked || target_locked) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot reconcile lock state while vault is locked");
    if (auto st = note_seal_payload(*n, *key); !st) return core::err(st.error());
    reply.locked = true;
    reply.encrypted = n->encrypted;
  }
  if (auto st = c.save(); !st) return core::err(st.error());
  return core::JsonText{note_to_json_text(reply)};
}

core::Status notes_delete(const std::string& id) {
  StoreChange c;
  NotesData& d = c.data();
  std::vector<std::string> ids{id};
  for (auto& child : note_children_ids(d, id)) ids.push_back(std::move(child));
  const size_t before = d.notes.size();
  auto images = remove_notes(d, ids);
  if (d.notes.size() == before) return fail("Note not found: " + id);
  if (auto st = c.save(); !st) return st;
  remove_image_files(images);
  record_tombstones(ids);
  return {};
}

core::Status notes_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) {
  StoreChange c;
  NotesData& d = c.data();
  if (folder_id && !folder_by_id(d, *folder_id)) return fail("Folder not found: " + *folder_id);
  const bool target_locked = note_folder_chain_locked(d, folder_id);
  if (target_locked && !c.vault_key()) return fail("Cannot move notes into locked folder while vault is locked");
  for (auto& n : d.notes) {
    if (!contains(ids, n.id)) continue;
    n.folderId = folder_id;
    n.updatedAt = c.now();
    if (target_locked && !n.locked)
      if (auto st = note_set_locked(n, true, *c.vault_key(), c.now()); !st) return st;
  }
  return c.save();
}

core::Result<core::JsonText> cmd_notes_folder_get_all() {
  return core::JsonText{json_array(notes_folders_list(), &note_folder_to_json_text)};
}

core::Result<core::JsonText> cmd_notes_folder_create(const NoteFolderCreate& req) {
  if (auto st = core::check_name_length("name", req.name); !st) return core::err(st.error());
  StoreChange c;
  NotesData& d = c.data();
  if (req.parentId) {
    if (!folder_by_id(d, *req.parentId)) return fail("Parent folder not found: " + *req.parentId);
    if (note_folder_depth(d, *req.parentId) >= 3) return fail("Maximum folder nesting depth (3 levels) exceeded");
  }
  NoteFolder f;
  f.id = crypto::new_uuid_v4();
  f.name = req.name;
  f.parentId = req.parentId;
  f.color = req.color;
  f.createdAt = f.updatedAt = c.now();
  NoteFolder reply = f;
  if (note_folder_chain_locked(d, f.parentId)) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot create folder in locked folder while vault is locked");
    if (auto st = note_folder_seal_payload(f, *key); !st) return core::err(st.error());
    reply.locked = true;
    reply.encrypted = f.encrypted;
  }
  d.folders.push_back(std::move(f));
  if (auto st = c.save(); !st) return core::err(st.error());
  return core::JsonText{note_folder_to_json_text(reply)};
}

core::Result<core::JsonText> cmd_notes_folder_update(const std::string& id, const NoteFolderUpdate& req) {
  if (req.name)
    if (auto st = core::check_name_length("name", *req.name); !st) return core::err(st.error());
  StoreChange c;
  NotesData& d = c.data();
  if (!folder_by_id(d, id)) return fail("Folder not found: " + id);
  if (req.parentId && *req.parentId) {
    const std::string& parent = **req.parentId;
    if (parent == id) return fail("Cannot set a folder as its own parent");
    if (!folder_by_id(d, parent)) return fail("Parent folder not found: " + parent);
    if (note_folder_would_cycle(d, id, parent)) return fail("Cannot create circular folder reference");
    if (note_folder_depth(d, parent) >= 3) return fail("Maximum folder nesting depth (3 levels) exceeded");
  }
  NoteFolder* f = folder_by_id(d, id);
  const std::optional<std::string> target = req.parentId ? *req.parentId : f->parentId;
  const bool target_locked = note_folder_chain_locked(d, target);
  const bool own_chain_locked = note_folder_chain_locked(d, id);
  if (folder_sealed_at_rest(*f)) return fail(std::string(kNotesKeyUnavailable));
  const bool was_locked = f->locked;
  if (was_locked) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot edit locked folder while vault is locked");
    auto payload = note_folder_unseal_payload(*f, *key);
    if (!payload) return core::err(payload.error());
    f->name = std::move(payload->name);
    f->color = std::move(payload->color);
  }
  if (req.name) f->name = *req.name;
  if (req.parentId) f->parentId = *req.parentId;
  if (req.color) f->color = *req.color;
  if (req.sortOrder) f->sortOrder = *req.sortOrder;
  f->updatedAt = c.now();
  NoteFolder reply = *f;
  if (was_locked || target_locked) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot reconcile lock state while vault is locked");
    if (auto st = note_folder_seal_payload(*f, *key); !st) return core::err(st.error());
    reply.locked = true;
    reply.encrypted = f->encrypted;
  }
  if (target_locked && !own_chain_locked) {
    const auto& key = c.vault_key();
    if (!key) return fail("Cannot cascade lock state while vault is locked");
    const auto subtree = note_folder_subtree(d, id);
    for (auto& other : d.folders) {
      if (other.id == id || !contains(subtree, other.id)) continue;
      if (auto st = note_folder_set_locked(other, true, *key, c.now()); !st) return core::err(st.error());
    }
    for (auto& n : d.notes) {
      if (!n.folderId || !contains(subtree, *n.folderId)) continue;
      if (auto st = note_set_locked(n, true, *key, c.now()); !st) return core::err(st.error());
    }
  }
  if (auto st = c.save(); !st) return core::err(st.error());
  return core::JsonText{note_folder_to_json_text(reply)};
}

core::Status notes_folder_delete(const std::string& id, bool cascade_notes) {
  StoreChange c;
  NotesData& d = c.data();
  const auto subtree = note_folder_subtree(d, id);
  std::vector<std::string> deleted_notes;
  std::vector<std::string> images;
  if (cascade_notes) {
    for (const auto& n : d.notes)
      if (n.folderId && contains(subtree, *n.folderId)) deleted_notes.push_back(n.id);
    const size_t owners = deleted_notes.size();
    for (size_t i = 0; i < owners; ++i)
      for (auto& child : note_children_ids(d, deleted_notes[i]))
        if (!contains(deleted_notes, child)) deleted_notes.push_back(std::move(child));
    images = remove_notes(d, deleted_notes);
  } else {
    for (auto& n : d.notes) {
      if (!n.folderId || !contains(subtree, *n.folderId)) continue;
      n.folderId.reset();
      n.updatedAt = c.now();
    }
  }
  std::erase_if(d.folders, [&](const NoteFolder& f) { return contains(subtree, f.id); });
  if (auto st = c.save(); !st) return st;
  remove_image_files(images);
  record_tombstones(subtree);
  record_tombstones(deleted_notes);
  return {};
}

core::Status notes_reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& items) {
  StoreChange c;
  NotesData& d = c.data();
  for (const auto& item : items) {
    if (item.kind == ReorderKind::Folder) {
      const NoteFolder* f = folder_by_id(d, item.id);
      if (!f) return fail("Folder not found: " + item.id);
      if (f->parentId != parent_id) return fail("Folder " + item.id + " is not in target container");
    } else {
      const Note* n = note_by_id(d, item.id);
      if (!n) return fail("Note not found: " + item.id);
      if (n->folderId != parent_id) return fail("Note " + item.id + " is not in target container");
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const auto order = static_cast<int32_t>(i);
    auto place = [&](auto* item) {
      if (item->sortOrder == order) return;
      item->sortOrder = order;
      item->updatedAt = c.now();
    };
    if (items[i].kind == ReorderKind::Folder) place(folder_by_id(d, items[i].id));
    else place(note_by_id(d, items[i].id));
  }
  return c.save();
}

core::Status notes_lock(const std::string& id) {
  StoreChange c;
  const auto& key = c.vault_key();
  if (!key) return fail("Vault must be unlocked to lock a note");
  Note* n = note_by_id(c.data(), id);
  if (!n) return fail("Note not found: " + id);
  if (n->locked) return {};
  if (note_sealed_at_rest(*n)) return fail(std::string(kNotesKeyUnavailable));
  if (auto st = note_seal_payload(*n, *key); !st) return st;
  n->updatedAt = c.now();
  return c.save();
}

core::Status notes_unlock(const std::string& id) {
  StoreChange c;
  const auto& key = c.vault_key();
  if (!key) return fail("Vault must be unlocked to unlock a note");
  if (!zcrypt::zcrypt_key_present()) return fail(std::string(kNotesKeyUnavailable));
  Note* n = note_by_id(c.data(), id);
  if (!n) return fail("Note not found: " + id);
  if (!n->locked) return {};
  if (auto st = note_set_locked(*n, false, *key, c.now()); !st) return st;
  return c.save();
}

namespace {

core::Status folder_tree_set_locked(const std::string& id, bool lock) {
  StoreChange c;
  const auto& key = c.vault_key();
  if (!key) return fail(lock ? "Vault must be unlocked to lock a folder" : "Vault must be unlocked to unlock a folder");
  NotesData& d = c.data();
  if (!folder_by_id(d, id)) return fail("Folder not found: " + id);
  const auto subtree = note_folder_subtree(d, id);
  for (auto& f : d.folders)
    if (contains(subtree, f.id))
      if (auto st = note_folder_set_locked(f, lock, *key, c.now()); !st) return st;
  for (auto& n : d.notes)
    if (n.folderId && contains(subtree, *n.folderId))
      if (auto st = note_set_locked(n, lock, *key, c.now()); !st) return st;
  return c.save();
}

}  // namespace

core::Status notes_folder_lock(const std::string& id) { return folder_tree_set_locked(id, true); }
core::Status notes_folder_unlock(const std::string& id) { return folder_tree_set_locked(id, false); }

}  // namespace quillon::notes
