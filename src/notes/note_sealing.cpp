#include "notes/note_sealing.h"

#include "app/logger.h"
#include "crypto/bytes.h"
#include "vault/content_keys.h"
#include "vault/encrypted_field.h"
#include "vault/vault_session.h"
#include "zcrypt/key_slot.h"

namespace quillon::notes {

namespace {

constexpr std::string_view kSealTarget = "notes/seal";

crypto::ByteView bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

core::Result<vault::EncryptedField> seal_text(std::string text, const crypto::Key32& key,
                                              const std::optional<std::string>& key_id) {
  auto field = vault::encrypted_field_seal(key, key_id, bytes_of(text));
  crypto::wipe(text);
  return field;
}

// The opened text of a field; the plain bytes are wiped on the way.
core::Result<std::string> open_text(const vault::EncryptedField& f, const crypto::Key32& fallback) {
  auto plain = vault::encrypted_field_open(f, fallback);
  if (!plain) return core::err(plain.error());
  std::string text = crypto::as_text(*plain);
  crypto::wipe(*plain);
  return text;
}

core::Result<std::string> decrypt_text(const vault::EncryptedField& f, const crypto::Key32& key) {
  auto plain = vault::encrypted_field_decrypt(f, key);
  if (!plain) return core::err(plain.error());
  std::string text = crypto::as_text(*plain);
  crypto::wipe(*plain);
  return text;
}

void clear_folder_fields(NoteFolder& f) {
  f.name.clear();
  f.color.reset();
}

}  // namespace

SealKey notes_seal_key(const crypto::Key32& fallback) {
  if (auto current = vault::content_key_current()) {
    SealKey k{current->second, current->first};
    crypto::wipe(current->second);
    return k;
  }
  return SealKey{fallback, std::nullopt};
}

NotePayload note_payload_of(const Note& n) {
  return NotePayload{n.title, n.content, n.references, n.figures, n.foldedHeadings};
}

void note_clear_sealed_fields(Note& n) {
  n.title.clear();
  n.content.clear();
  n.references.clear();
  n.figures.clear();
  n.foldedHeadings.clear();
}

void note_apply_payload(Note& n, NotePayload p) {
  n.title = std::move(p.title);
  n.content = std::move(p.content);
  if (!p.references.empty()) n.references = std::move(p.references);
  if (!p.figures.empty()) n.figures = std::move(p.figures);
  if (!p.foldedHeadings.empty()) n.foldedHeadings = std::move(p.foldedHeadings);
}

core::Status note_seal_payload(Note& n, const crypto::Key32& vault_key) {
  SealKey k = notes_seal_key(vault_key);
  crypto::WipeOnExit wipe(k.key);
  auto field = seal_text(note_payload_to_json(note_payload_of(n)), k.key, k.key_id);
  if (!field) return core::err(field.error());
  n.encrypted = std::move(*field);
  note_clear_sealed_fields(n);
  n.locked = true;
  return {};
}

core::Result<NotePayload> note_unseal_payload(const Note& n, const crypto::Key32& fallback) {
  if (!n.encrypted) return core::err("Note has no encrypted payload");
  auto text = open_text(*n.encrypted, fallback);
  if (!text) return core::err(text.error());
  auto payload = note_payload_from_json(*text);
  crypto::wipe(*text);
  if (!payload) return core::err("Deserialize note payload: " + payload.error());
  return payload;
}

core::Status note_folder_seal_payload(NoteFolder& f, const crypto::Key32& vault_key) {
  SealKey k = notes_seal_key(vault_key);
  crypto::WipeOnExit wipe(k.key);
  auto field = seal_text(note_folder_payload_to_json({f.name, f.color}), k.key, k.key_id);
  if (!field) return core::err(field.error());
  f.encrypted = std::move(*field);
  clear_folder_fields(f);
  f.locked = true;
  return {};
}

core::Result<NoteFolderPayload> note_folder_unseal_payload(const NoteFolder& f, const crypto::Key32& fallback) {
  if (!f.encrypted) return core::err("Folder has no encrypted payload");
  auto text = open_text(*f.encrypted, fallback);
  if (!text) return core::err(text.error());
  auto payload = note_folder_payload_from_json(*text);
  crypto::wipe(*text);
  if (!payload) return core::err("Deserialize folder payload: " + payload.error());
  return payload;
}

core::Status note_set_locked(Note& n, bool lock, const crypto::Key32& vault_key, const std::string& now) {
  if (lock) {
    if (n.locked) return {};
    if (note_sealed_at_rest(n)) return core::err(std::string(kNotesKeyUnavailable));
    if (auto st = note_seal_payload(n, vault_key); !st) return st;
    n.updatedAt = now;
    return {};
  }
  if (!n.locked) return {};
  if (!zcrypt::zcrypt_key_present()) return core::err(std::string(kNotesKeyUnavailable));
  auto payload = note_unseal_payload(n, vault_key);
  if (!payload) return core::err(payload.error());
  note_apply_payload(n, std::move(*payload));
  n.encrypted.reset();
  n.locked = false;
  n.updatedAt = now;
  return {};
}

core::Status note_folder_set_locked(NoteFolder& f, bool lock, const crypto::Key32& vault_key,
                                    const std::string& now) {
  if (lock) {
    if (f.locked) return {};
    if (folder_sealed_at_rest(f)) return core::err(std::string(kNotesKeyUnavailable));
    if (auto st = note_folder_seal_payload(f, vault_key); !st) return st;
    f.updatedAt = now;
    return {};
  }
  if (!f.locked) return {};
  if (!zcrypt::zcrypt_key_present()) return core::err(std::string(kNotesKeyUnavailable));
  auto payload = note_folder_unseal_payload(f, vault_key);
  if (!payload) return core::err(payload.error());
  f.name = std::move(payload->name);
  f.color = std::move(payload->color);
  f.encrypted.reset();
  f.locked = false;
  f.updatedAt = now;
  return {};
}

core::Result<Editable> notes_check_editable(Note& n) {
  if (note_sealed_at_rest(n)) return core::err(std::string(kNotesKeyUnavailable));
  if (!n.locked) return Editable{};
  auto key = vault::vault_unlocked_key();
  if (!key) return core::err("Cannot edit while the vault is locked");
  Editable e{true, *key};
  crypto::wipe(*key);
  auto payload = note_unseal_payload(n, e.vault_key);
  if (!payload) {
    crypto::wipe(e.vault_key);
    return core::err(payload.error());
  }
  note_apply_payload(n, std::move(*payload));
  return e;
}

core::Status note_reseal_if_locked(Note& n, Editable& e) {
  if (!e.was_locked) return {};
  auto st = note_seal_payload(n, e.vault_key);
  crypto::wipe(e.vault_key);
  return st;
}

core::Result<Note> note_unsealed_copy(const Note& n) {
  if (!n.locked) {
    if (n.encrypted) return core::err(std::string(kNotesKeyUnavailable));
    return n;
  }
  auto key = vault::vault_unlocked_key();
  if (!key) return core::err("Cannot read while the vault is locked");
  crypto::WipeOnExit wipe(*key);
  auto payload = note_unseal_payload(n, *key);
  if (!payload) return core::err(payload.error());
  Note copy = n;
  note_apply_payload(copy, std::move(*payload));
  return copy;
}

std::optional<Note> note_open_copy(const Note& n, const std::optional<crypto::Key32>& vault_key) {
  if (!n.locked) return n.encrypted ? std::nullopt : std::optional<Note>(n);
  if (!vault_key) return std::nullopt;
  auto payload = note_unseal_payload(n, *vault_key);
  if (!payload) return std::nullopt;
  Note copy = n;
  note_apply_payload(copy, std::move(*payload));
  return copy;
}

std::optional<NoteFolder> folder_open_copy(const NoteFolder& f, const std::optional<crypto::Key32>& vault_key) {
  if (!f.locked) return f.encrypted ? std::nullopt : std::optional<NoteFolder>(f);
  if (!vault_key) return std::nullopt;
  auto payload = note_folder_unseal_payload(f, *vault_key);
  if (!payload) return std::nullopt;
  NoteFolder copy = f;
  copy.name = std::move(payload->name);
  copy.color = std::move(payload->color);
  return copy;
}

std::pair<size_t, size_t> notes_unseal_all(NotesData& d) {
  size_t sealed = 0;
  for (const auto& n : d.notes) sealed += note_sealed_at_rest(n) ? 1 : 0;
  for (const auto& f : d.folders) sealed += folder_sealed_at_rest(f) ? 1 : 0;
  if (sealed == 0) return {0, 0};
  auto key = zcrypt::zcrypt_key();
  if (!key) return {0, sealed};
  crypto::WipeOnExit wipe(*key);
  size_t opened = 0, still = 0;
  for (auto& n : d.notes) {
    if (!note_sealed_at_rest(n)) continue;
    auto text = decrypt_text(*n.encrypted, *key);
    auto payload = text ? note_payload_from_json(*text) : core::Result<NotePayload>(core::err(text.error()));
    if (text) crypto::wipe(*text);
    if (!payload) {
      ++still;
      app::session_log_line(app::LogLevel::Warn, kSealTarget, "note " + n.id + " does not unseal under the notes key");
      continue;
    }
    note_apply_payload(n, std::move(*payload));
    n.encrypted.reset();
    ++opened;
  }
  for (auto& f : d.folders) {
    if (!folder_sealed_at_rest(f)) continue;
    auto text = decrypt_text(*f.encrypted, *key);
    auto payload =
        text ? note_folder_payload_from_json(*text) : core::Result<NoteFolderPayload>(core::err(text.error()));
    if (text) crypto::wipe(*text);
    if (!payload) {
      ++still;
      app::session_log_line(app::LogLevel::Warn, kSealTarget,
                            "folder " + f.id + " does not unseal under the notes key");
      continue;
    }
    f.name = std::move(payload->name);
    f.color = std::move(payload->color);
    f.encrypted.reset();
    ++opened;
  }
  return {opened, still};
}

core::Result<Note> note_sealed_copy_at_rest(const Note& n, const crypto::Key32& key, const std::string& key_id) {
  auto field = seal_text(note_payload_to_json(note_payload_of(n)), key, key_id);
  if (!field) return core::err(field.error());
  Note copy;
  copy.id = n.id;
  copy.folderId = n.folderId;
  copy.parentNoteId = n.parentNoteId;
  copy.noteKind = n.noteKind;
  copy.sortOrder = n.sortOrder;
  copy.createdAt = n.createdAt;
  copy.updatedAt = n.updatedAt;
  copy.locked = false;
  copy.starred = n.starred;
  copy.encrypted = std::move(*field);
  copy.images = n.images;
  return copy;
}

core::Result<NoteFolder> folder_sealed_copy_at_rest(const NoteFolder& f, const crypto::Key32& key,
                                                    const std::string& key_id) {
  auto field = seal_text(note_folder_payload_to_json({f.name, f.color}), key, key_id);
  if (!field) return core::err(field.error());
  NoteFolder copy = f;
  clear_folder_fields(copy);
  copy.encrypted = std::move(*field);
  return copy;
}

}  // namespace quillon::notes
