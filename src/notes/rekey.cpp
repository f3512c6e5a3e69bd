#include "notes/rekey.h"

#include <ctime>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "notes/note_sealing.h"
#include "notes/store_change.h"
#include "notes/subnotes.h"
#include "vault/encrypted_field.h"

namespace quillon::notes {

namespace {

constexpr std::string_view kTarget = "notes/rekey";

std::string_view reason_of(vault::RekeyMode m) {
  switch (m) {
    case vault::RekeyMode::Rotate: return "rotate";
    case vault::RekeyMode::Migrate: return "migrate";
    case vault::RekeyMode::Recover: return "recover";
  }
  return "";
}

std::string file_stamp() {
  const std::time_t t = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Copies notes.json beside itself when it exists.
core::Status backup_notes_file(std::string_view kind) {
  auto path = notes_json_path();
  if (!core::env().exists(path)) return {};
  auto to = path.parent_path() / fmt::format("notes.json.pre-{}-{}.bak", kind, file_stamp());
  return core::env().copy_file(path, to);
}

enum class Outcome { Current, Healed, Failed };

// One field under the request's rule; a healed field is replaced.
Outcome rekey_field(vault::EncryptedField& field, const vault::RekeyRequest& req) {
  core::Result<crypto::Bytes> plain = core::err("");
  switch (req.mode) {
    case vault::RekeyMode::Migrate:
      if (field.keyId) return Outcome::Current;
      plain = vault::encrypted_field_decrypt(field, req.vault_key);
      break;
    case vault::RekeyMode::Rotate: {
      if (field.keyId && field.keyId == req.new_key_id) return Outcome::Current;
      auto key = vault::encrypted_field_key(field, req.vault_key);
      if (!key) return Outcome::Failed;
      plain = vault::encrypted_field_decrypt(field, *key);
      crypto::wipe(*key);
      break;
    }
    case vault::RekeyMode::Recover:
      if (auto own = vault::encrypted_field_open(field, req.vault_key)) {
        crypto::wipe(*own);
        return Outcome::Current;
      }
      if (!req.previous_key) return Outcome::Failed;
      plain = vault::encrypted_field_decrypt(field, *req.previous_key);
      break;
  }
  if (!plain) return Outcome::Failed;
  auto sealed = vault::encrypted_field_seal(req.new_key, req.new_key_id, *plain);
  crypto::wipe(*plain);
  if (!sealed) return Outcome::Failed;
  field = std::move(*sealed);
  return Outcome::Healed;
}

}  // namespace

core::Result<vault::RekeyCounts> notes_rekey_all(const vault::RekeyRequest& req) {
  StoreChange c;
  NotesData& d = c.data();
  vault::RekeyCounts counts;
  auto walk = [&](auto& items, size_t& healed) {
    for (auto& item : items) {
      if (!item.locked || !item.encrypted) continue;
      switch (rekey_field(*item.encrypted, req)) {
        case Outcome::Healed:
          item.updatedAt = c.now();
          ++healed;
          break;
        case Outcome::Current: ++counts.already_current; break;
        case Outcome::Failed: ++counts.failed; break;
      }
    }
  };
  walk(d.notes, counts.notes);
  walk(d.folders, counts.folders);
  const std::string_view reason = reason_of(req.mode);
  if (counts.notes + counts.folders > 0) {
    if (auto st = backup_notes_file("rekey"); !st) return core::err("Refusing to rekey: backup copy failed: " + st.error());
    if (auto st = c.save("Save after rekey failed: "); !st) return core::err(st.error());
  }
  if (counts.notes + counts.folders + counts.failed == 0) {
    app::session_log_line(app::LogLevel::Debug, kTarget,
                          fmt::format("{} walk: nothing to do ({} already current)", reason, counts.already_current));
  } else {
    app::session_log_line(app::LogLevel::Info, kTarget,
                          fmt::format("{} walk: healed {} note(s) + {} folder(s), {} already current, {} failed all keys",
                                      reason, counts.notes, counts.folders, counts.already_current, counts.failed));
  }
  return counts;
}

core::Status notes_fold_locked_extras(const crypto::Key32& vault_key) {
  StoreChange c;
  size_t folded = 0, unreadable = 0;
  for (auto& n : c.data().notes) {
    if (!n.locked || !n.encrypted) continue;
    if (n.references.empty() && n.figures.empty() && n.foldedHeadings.empty()) continue;
    auto key = vault::encrypted_field_key(*n.encrypted, vault_key);
    if (!key) {
      ++unreadable;
      continue;
    }
    crypto::WipeOnExit wipe(*key);
    auto payload = note_unseal_payload(n, *key);
    if (!payload) {
      ++unreadable;
      continue;
    }
    Note merged = n;
    note_apply_payload(merged, std::move(*payload));
    std::string text = note_payload_to_json(note_payload_of(merged));
    auto sealed = vault::encrypted_field_seal(*key, n.encrypted->keyId, crypto::as_bytes(text));
    crypto::wipe(text);
    if (!sealed) {
      ++unreadable;
      continue;
    }
    n.encrypted = std::move(*sealed);
    note_clear_sealed_fields(n);
    n.updatedAt = c.now();
    ++folded;
  }
  if (folded > 0) {
    if (auto st = backup_notes_file("fold"); !st) return core::err("Refusing to fold: backup copy failed: " + st.error());
    if (auto st = c.save("Save after fold failed: "); !st) return st;
  }
  if (folded + unreadable > 0)
    app::session_log_line(app::LogLevel::Info, kTarget,
                          fmt::format("fold: folded plaintext extras into {} locked item(s), {} unreadable (left as-is)",
                                      folded, unreadable));
  return {};
}

vault::NotesWalks notes_walks_for_vault() {
  vault::NotesWalks w;
  w.rekey_all = notes_rekey_all;
  w.fold_locked_extras = notes_fold_locked_extras;
  w.locked_health = []() -> core::Result<vault::LockedHealthCounts> {
    auto h = notes_locked_health_scan();
    if (!h) return core::err(h.error());
    return vault::LockedHealthCounts{h->lockedNotes, h->lockedFolders, h->failingNotes, h->failingFolders};
  };
  return w;
}

}  // namespace quillon::notes
