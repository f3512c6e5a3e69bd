#include "notes/notes_store.h"

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "crypto/bytes.h"
#include "notes/note_sealing.h"
#include "sync/sync_record_change.h"
#include "sync/utc_stamp.h"
#include "zcrypt/key_slot.h"

namespace quillon::notes {

namespace {

constexpr std::string_view kSealTarget = "notes/seal";

void log_counts(std::string_view when, std::pair<size_t, size_t> counts) {
  if (counts.first + counts.second == 0 || app::log_min_level() > app::LogLevel::Debug) return;
  app::session_log_line(app::LogLevel::Debug, kSealTarget,
                        fmt::format("{}: unsealed {} item(s), {} still sealed", when, counts.first, counts.second));
}

// The notes key with its id, both or neither.
struct NotesKey {
  crypto::Key32 key{};
  std::string id;
};
std::optional<NotesKey> held_notes_key() {
  auto id = zcrypt::zcrypt_key_id();
  if (!id) return std::nullopt;
  auto key = zcrypt::zcrypt_key();
  if (!key) return std::nullopt;
  NotesKey k{*key, *id};
  crypto::wipe(*key);
  return k;
}

// The file's text: every open unlocked item sealed under the notes key while
// it is held, the rest as held; pretty, two-space indent.
core::Result<std::string> encode(const NotesData& d) {
  auto key = held_notes_key();
  struct Wipe {
    std::optional<NotesKey>& k;
    ~Wipe() {
      if (k) crypto::wipe(k->key);
    }
  } wipe{key};
  std::string text;
  core::JsonWriter out(text, true);
  out.begin_object();
  out.key("notes");
  out.begin_array();
  for (const auto& n : d.notes) {
    if (key && !n.locked && !n.encrypted) {
      auto sealed = note_sealed_copy_at_rest(n, key->key, key->id);
      if (!sealed) return core::err(sealed.error());
      note_write_json(out, *sealed);
    } else {
      note_write_json(out, n);
    }
  }
  out.end_array();
  if (!d.folders.empty()) {
    out.key("folders");
    out.begin_array();
    for (const auto& f : d.folders) {
      if (key && !f.locked && !f.encrypted) {
        auto sealed = folder_sealed_copy_at_rest(f, key->key, key->id);
        if (!sealed) return core::err(sealed.error());
        note_folder_write_json(out, *sealed);
      } else {
        note_folder_write_json(out, f);
      }
    }
    out.end_array();
  }
  if (d.ownerId) {
    out.key("ownerId");
    out.string(*d.ownerId);
  }
  out.end_object();
  return text;
}

}  // namespace

NotesStore& notes_store() {
  static auto* s = new NotesStore(app::JsonFileSpec<NotesData>{
      .file_name = std::string(kNotesFile),
      .log_target = "notes",
      .per_user = true,
      .parse = [](std::string_view text) { return notes_data_from_text(text); },
      .serialize = [](const NotesData& d) { return notes_data_to_pretty_json(d); },
      .encode = encode,
      .empty = nullptr,
      .after_load =
          [](NotesData& d) {
            app::ownership_check_foreign(kNotesFile, d.ownerId);
            log_counts("load", notes_unseal_all(d));
            return false;
          },
      .stamp_owner = [](NotesData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::Notes); },
  });
  return *s;
}

void notes_store_init() { (void)notes_store().snapshot(); }

std::filesystem::path notes_json_path() {
  (void)app::ensure_app_data_dir();
  return notes_store().path();
}

core::Result<NotesData> notes_load() {
  auto text = core::env().read_file_if_exists(notes_json_path());
  if (!text) return core::err(text.error());
  if (!*text) return NotesData{};
  auto data = notes_data_from_text(**text);
  if (!data) return data;
  app::ownership_check_foreign(kNotesFile, data->ownerId);
  return data;
}

NotesStore::Writer notes_store_lock() { return notes_store().write(); }

core::Status notes_save(NotesStore::Writer w) { return notes_store().save(std::move(w)); }

NotesData notes_snapshot() { return *notes_store().snapshot(); }

void notes_store_reset() { notes_store().reset(); }

core::Status notes_seal_pass() {
  // The lock is held from the read to the swap, so no command's save lands
  // in between and is lost to the reload.
  auto w = notes_store_lock();
  auto loaded = notes_load();
  if (!loaded) {
    w.discard();
    // A file that does not parse goes aside before anything can write over it.
    if (auto exists = core::env().stat(notes_json_path()); exists && exists->exists && !exists->is_dir)
      (void)app::set_aside_unreadable_file(notes_json_path(), "notes", loaded.error());
    return core::err("Failed to reload data: " + loaded.error());
  }
  std::vector<std::string> plain_notes, plain_folders;
  if (zcrypt::zcrypt_key_present()) {
    for (const auto& n : loaded->notes)
      if (!n.locked && !n.encrypted) plain_notes.push_back(n.id);
    for (const auto& f : loaded->folders)
      if (!f.locked && !f.encrypted) plain_folders.push_back(f.id);
  }
  log_counts("reload", notes_unseal_all(*loaded));
  notes_store().install_loaded(w, std::move(*loaded));
  if (plain_notes.empty() && plain_folders.empty()) {
    w.release();
    return {};
  }
  const std::string now = sync::utc_stamp_now();
  auto in = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  for (auto& n : w->notes)
    if (in(plain_notes, n.id)) n.updatedAt = now;
  for (auto& f : w->folders)
    if (in(plain_folders, f.id)) f.updatedAt = now;
  if (auto st = notes_save(std::move(w)); !st) return core::err("Heal save failed: " + st.error());
  app::session_log_line(app::LogLevel::Info, kSealTarget,
                        fmt::format("heal: sealed {} plaintext note(s) + {} folder(s) at rest", plain_notes.size(),
                                    plain_folders.size()));
  return {};
}

}  // namespace quillon::notes
