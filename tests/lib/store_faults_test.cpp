// Every store's save under every fault point of the environment: a failed
// write, fsync, rename or folder fsync, and a power loss after each of them.
// For each store and each point: the file on disk is the old or the new
// complete content (never empty, partial or lost); a save that answers
// success is durable; a failed operation on the store's own file is
// reported; the store keeps in memory what the user was shown; nothing is set
// aside. A second table sets an unreadable file aside, except the vault's
// files, which stay where they are while every vault operation answers
// their error.
//
// A new store joins with one row of kRows. references.db, which SQLite
// writes, meets the same faults through a fault-injecting SQLite VFS.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "auth/user_switch.h"
#include "autorun/autorun_store.h"
#include "chains/chain_store.h"
#include "quicklaunch/quicklaunch_store.h"
#include "focus/focus_store.h"
#include "monitor/storage.h"
#include "notes/image_sidecar.h"
#include "notes/notes_store.h"
#include "prettify/prettify_boxes.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "mouse_gestures/gesture_store.h"
#include "mouse_menu/menu_store.h"
#include "genius/genius_store.h"
#include "references/crossref/cooldown.h"
#include "references/storage/connection.h"
#include "references/storage/folders.h"
#include "sqlite_fault_vfs.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"
#include "sync/sync_cache.h"
#include "sync/sync_record_change.h"
#include "sync/sync_state.h"
#include "sync/tombstones.h"
#include "templates/template_store.h"
#include "tether/identity/device_identity.h"
#include "tether/pairs/registry.h"
#include "zcrypt/container/container.h"
#include "zcrypt/key_slot.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "workspace/scratch.h"
#include "workspace/store.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_commands.h"
#include "vault/vault_session.h"
#include "support/data_root.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::FaultEnv;
using testing::FaultOp;

// The value a row's store holds, as read from the file's text; none when
// the text is not a complete file of the store.
using KeyOf = std::function<std::optional<std::string>(const std::string& text)>;

std::optional<Json> parse(const std::string& text) {
  auto j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

KeyOf json_key(std::function<std::string(const Json&)> pick) {
  return [pick](const std::string& text) -> std::optional<std::string> {
    auto j = parse(text);
    if (!j) return std::nullopt;
    try {
      return pick(*j);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
}

struct StoreRow {
  const char* file;
  // Sets the store's value to `value` and saves it.
  std::function<core::Status(const std::string& value)> save;
  KeyOf key_of;
  // The value the program holds now (none: the store keeps no copy).
  std::function<std::optional<std::string>()> memory;
  // Forgets the memory, as a new launch would.
  std::function<void()> restart;
  // Loads the file as the store does at first use (none: not a loaded store).
  std::function<void()> load;
  // An unreadable file is set aside (false: it stays where it is).
  bool set_aside = true;
  // The load writes a fresh file in place of the one it set aside.
  bool replaced = false;
};

// The vault's rows: account "user-1" signed in, its session open under a
// fixed key.
const crypto::Key32 kVaultKey = [] {
  crypto::Key32 k;
  k.fill(0x5a);
  return k;
}();

void vault_user_signed_in() {
  app::set_current_user_provider(auth::current_user_id);
  auth::auth_session_set({"user-1", "a@example.com", "token", "fp", "2026-01-01T00:00:00+00:00"});
}

// Opens the session from vault.json (or empty when there is none).
void vault_reopen() {
  if (vault::vault_unlocked_key()) return;
  auto entries = vault::vault_data_load(kVaultKey);
  crypto::Key32 k = kVaultKey;
  (void)vault::vault_session_open_password(k, crypto::Bytes(32, 1), entries ? *entries : std::vector<vault::VaultEntry>{},
                                           0);
}

// Tether's sealed files: account "user-1" signed in, its zcrypt key held.
void tether_user_with_key() {
  vault_user_signed_in();
  crypto::Key32 k;
  k.fill(0x33);
  zcrypt::zcrypt_key_install("nk:faults", k);
}

// The plaintext of a sealed tether file, opened with the held key.
std::optional<std::string> tether_plain(const std::string& text, zcrypt::ContainerPayloadType type) {
  auto plain = zcrypt::zcrypt_open_container(crypto::as_bytes(text), type);
  if (!plain) return std::nullopt;
  return crypto::as_text(*plain);
}

// A seed holding the value's bytes (zero-padded), and back.
tether::Key32 seed_of(const std::string& v) {
  tether::Key32 seed{};
  std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(v.size(), seed.size())), seed.begin());
  return seed;
}

std::optional<std::string> vault_entry_name(const std::string& text) {
  auto env = vault::encrypted_vault_data_from_json_str(text);
  if (!env) return std::nullopt;
  auto nonce = crypto::base64_decode(env->nonce);
  auto ct = crypto::base64_decode(env->ciphertext);
  if (!nonce || !ct) return std::nullopt;
  auto plain = crypto::aes_gcm_open(*ct, *nonce, kVaultKey);
  if (!plain) return std::nullopt;
  auto entries = vault::vault_entries_from_json(crypto::as_text(*plain));
  if (!entries || entries->empty()) return std::nullopt;
  return entries->at(0).name;
}

// The saved prettify boxes: the value is the number of boxes left. Nothing
// adds a box, so "2" writes three boxes and clears one; "1" clears another.
core::Status prettify_boxes_keep(const std::string& v) {
  auto& cell = prettify::prettify_boxes_cell();
  auto box = [](const char* cls) {
    return std::string(R"({"exe":"E","class":")") + cls + R"(","dx":0,"dy":0,"w":1,"h":1,"dpi":96,"updatedMs":1})";
  };
  if (v == "2") {
    if (auto dir = core::env().create_dirs(cell.store().path().parent_path(), core::kPrivateDirMode); !dir) return dir;
    auto st = core::env().write_file_atomic(cell.store().path(),
                                            R"({"version":1,"boxes":[)" + box("c1") + "," + box("c2") + "," + box("c3") + "]}");
    if (!st) return st;
    cell.reset();
  }
  auto cleared = cell.clear("E", v == "2" ? "c3" : "c2");
  if (!cleared) return core::err(cleared.error());
  return {};
}

const StoreRow kRows[] = {
    {"settings.json",
     [](const std::string& v) -> core::Status {
       auto s = *settings::settings_current();
       s.triggerDelay = static_cast<uint32_t>(std::stoul(v));
       if (auto r = settings::settings_commit(s); !r) return core::err(r.error());
       return {};
     },
     json_key([](const Json& j) { return std::to_string(j.at("triggerDelay").get<uint64_t>()); }),
     [] { return std::optional(std::to_string(settings::settings_current()->triggerDelay)); },
     settings::settings_store_reset_for_testing, [] { (void)settings::settings_current(); }},
    {"os_settings.json",
     [](const std::string& v) {
       settings::OsSettingsData d;
       d.ownerId = v;
       return settings::os_settings_save(d);
     },
     json_key([](const Json& j) { return j.at("ownerId").get<std::string>(); }), nullptr,
     settings::os_settings_reset_for_testing, [] { (void)settings::os_settings_store_copy(); }},
    {"snippets.json",
     [](const std::string& v) {
       auto g = snippets::snippets_write();
       snippets::Snippet s;
       s.id = "s1";
       s.abbreviation = v;
       g->data().snippets = {s};
       return snippets::snippets_save(std::move(*g));
     },
     json_key([](const Json& j) { return j.at("snippets").at(0).at("abbreviation").get<std::string>(); }),
     [] { return std::optional((*snippets::snippets_snapshot())[0].abbreviation.str()); },
     snippets::snippets_store_reset, [] { (void)snippets::snippets_snapshot(); }},
    {"genius_snippets.json",
     [](const std::string& v) {
       auto g = genius::genius_store_write();
       genius::GeniusSnippet s;
       s.id = "g1";
       s.abbreviation = v;
       g->data().snippets = {s};
       return genius::genius_store_save(std::move(*g));
     },
     json_key([](const Json& j) { return j.at("snippets").at(0).at("abbreviation").get<std::string>(); }),
     [] { return std::optional((*genius::genius_snippets_snapshot())[0].abbreviation); },
     genius::genius_store_reset, [] { (void)genius::genius_snippets_snapshot(); }},
    {"focus_profiles.json",
     [](const std::string& v) {
       return focus::focus_store_change([&](std::vector<focus::FocusProfile>& mine) {
         focus::FocusProfile p;
         p.id = "p1";
         p.name = v;
         mine = {p};
         return true;
       });
     },
     json_key([](const Json& j) { return j.at("profiles").at(0).at("name").get<std::string>(); }),
     [] {
       auto all = focus::focus_profiles_get_all();
       return all.empty() ? std::nullopt : std::optional(all[0].name);
     },
     focus::focus_store_reset, [] { (void)focus::focus_profiles_get_all(); }},
    {"chains.json",
     [](const std::string& v) {
       chains::Chain c;
       c.id = "c1";
       c.name = v;
       auto r = chains::chain_store_upsert(c, "2026-01-01T00:00:00+00:00");
       return r ? core::Status{} : core::Status(core::err(r.error()));
     },
     json_key([](const Json& j) { return j.at("chains").at(0).at("name").get<std::string>(); }),
     [] {
       auto snap = chains::chains_snapshot();
       return snap->chains.empty() ? std::nullopt : std::optional(snap->chains[0].name);
     },
     chains::chains_store_reset, [] { (void)chains::chains_snapshot(); }},
    {"quicklaunch_apps.json",
     [](const std::string& v) {
       return quicklaunch::quicklaunch_store_change([&](std::vector<quicklaunch::QuickLaunchApp>& mine) {
         quicklaunch::QuickLaunchApp a;
         a.id = "q1";
         a.name = v;
         a.deviceId = auth::device_fingerprint();
         mine = {a};
         return true;
       });
     },
     json_key([](const Json& j) { return j.at("apps").at(0).at("name").get<std::string>(); }),
     [] {
       auto all = quicklaunch::quicklaunch_store_get_all();
       return all.empty() ? std::nullopt : std::optional(all[0].name);
     },
     quicklaunch::quicklaunch_store_reset, [] { (void)quicklaunch::quicklaunch_store_get_all(); }},
    {"autorun.json",
     [](const std::string& v) {
       return autorun::autorun_store_change([&](autorun::AutorunData& d) {
         autorun::AutorunSequence q;
         q.id = "s1";
         q.name = v;
         d.sequences = {q};
         return true;
       });
     },
     json_key([](const Json& j) { return j.at("sequences").at(0).at("name").get<std::string>(); }),
     [] {
       auto d = autorun::autorun_snapshot();
       return d.sequences.empty() ? std::nullopt : std::optional(d.sequences[0].name);
     },
     autorun::autorun_store_reset, [] { (void)autorun::autorun_snapshot(); }},
    {"monitor_profiles.json",
     [](const std::string& v) {
       return monitor::monitor_store_change([&](std::vector<monitor::MonitorProfile>& mine) {
         monitor::MonitorProfile p;
         p.id = "m1";
         p.name = v;
         p.deviceId = auth::device_fingerprint();
         mine = {p};
         return true;
       });
     },
     json_key([](const Json& j) { return j.at("profiles").at(0).at("name").get<std::string>(); }),
     [] {
       auto all = monitor::monitor_profiles_get_all();
       return all.empty() ? std::nullopt : std::optional(all[0].name);
     },
     monitor::monitor_store_reset, [] { (void)monitor::monitor_profiles_get_all(); }},
    {"workspace_profiles.json",
     [](const std::string& v) {
       return workspace::workspace_store_change([&](std::vector<workspace::WorkspaceProfile>& mine) {
         workspace::WorkspaceProfile p;
         p.id = "w1";
         p.name = v;
         p.deviceId = auth::device_fingerprint();
         mine = {p};
         return core::Result<bool>(true);
       });
     },
     json_key([](const Json& j) { return j.at("profiles").at(0).at("name").get<std::string>(); }),
     [] {
       auto all = workspace::workspace_store_get_all();
       return !all || all->empty() ? std::nullopt : std::optional((*all)[0].name);
     },
     workspace::workspace_store_reset, [] { (void)workspace::workspace_store_get_all(); }},
    {"workspace_scratch.json",
     [](const std::string& v) {
       workspace::WorkspaceProfile p;
       p.id = workspace::kScratchProfileId;
       p.name = v;
       return workspace::workspace_scratch_set(p);
     },
     json_key([](const Json& j) { return j.at("name").get<std::string>(); }),
     [] {
       auto p = workspace::workspace_scratch_get();
       return p ? std::optional(p->name) : std::nullopt;
     },
     workspace::workspace_scratch_reset, [] { (void)workspace::workspace_scratch_get(); }},
    // A clear that fails keeps the box the file still holds (no memory row):
    // the user is answered the error and still sees it.
    {"prettify_boxes.json", prettify_boxes_keep,
     json_key([](const Json& j) { return std::to_string(j.at("boxes").size()); }), nullptr,
     [] { prettify::prettify_boxes_cell().reset(); }, [] { (void)prettify::prettify_boxes_cell().list(); }},
    {"didivovuv_hotswaps.json",
     [](const std::string& v) -> core::Status {
       auto list = didivovuv_hotswaps::cmd_hotswaps_get_all();
       if (list.empty()) {
         didivovuv_hotswaps::HotswapInput in;
         in.trigger = v;
         if (auto h = didivovuv_hotswaps::cmd_hotswaps_create(in); !h) return core::err(h.error());
         return {};
       }
       didivovuv_hotswaps::HotswapUpdate u;
       u.trigger = v;
       if (auto h = didivovuv_hotswaps::cmd_hotswaps_update(list[0]["id"].get<std::string>(), u); !h)
         return core::err(h.error());
       return {};
     },
     json_key([](const Json& j) { return j.at("hotswaps").at(0).at("trigger").get<std::string>(); }),
     [] {
       auto list = didivovuv_hotswaps::cmd_hotswaps_get_all();
       return list.empty() ? std::nullopt : std::optional(list[0]["trigger"].get<std::string>());
     },
     didivovuv_hotswaps::hotswaps_store_reset, [] { (void)didivovuv_hotswaps::hotswaps_cached(); }},
    {"mouse_gestures.json",
     [](const std::string& v) -> core::Status {
       auto list = mouse_gestures::cmd_mouse_gestures_get_all();
       if (list.empty()) {
         mouse_gestures::MouseGestureInput in;
         in.name = v;
         in.action.kind = settings::ChordAction::Kind::ActivatePowerUserNav;
         if (auto g = mouse_gestures::cmd_mouse_gestures_create(in); !g) return core::err(g.error());
         return {};
       }
       mouse_gestures::MouseGestureUpdate u;
       u.name = v;
       if (auto g = mouse_gestures::cmd_mouse_gestures_update(list[0]["id"].get<std::string>(), u); !g)
         return core::err(g.error());
       return {};
     },
     json_key([](const Json& j) { return j.at("gestures").at(0).at("name").get<std::string>(); }),
     [] {
       auto list = mouse_gestures::cmd_mouse_gestures_get_all();
       return list.empty() ? std::nullopt : std::optional(list[0]["name"].get<std::string>());
     },
     mouse_gestures::mouse_gestures_store_reset, [] { (void)mouse_gestures::mouse_gestures_snapshot(); }},
    {"mouse_menu.json",
     [](const std::string& v) -> core::Status {
       // The snippet ids are made up: the whole list is saved, which does not
       // look them up (adding one does).
       auto items = mouse_menu::mouse_menu_items();
       if (items.empty()) {
         mouse_menu::MouseMenuItem first;
         first.id = "item-1";
         first.createdAt = first.updatedAt = "2025-01-01T00:00:00+00:00";
         items.push_back(first);
       }
       items[0].snippetId = v;
       return mouse_menu::cmd_mouse_menu_save_config(items);
     },
     json_key([](const Json& j) { return j.at("items").at(0).at("snippetId").get<std::string>(); }),
     [] {
       auto items = mouse_menu::mouse_menu_items();
       return items.empty() ? std::nullopt : std::optional(items[0].snippetId);
     },
     mouse_menu::mouse_menu_store_reset, [] { (void)mouse_menu::mouse_menu_items(); }},
    {"templates.json",
     [](const std::string& v) -> core::Status {
       auto list = *templates::templates_snapshot();
       if (list.empty()) {
         templates::TemplateCreate c;
         c.name = v;
         if (auto t = templates::template_create(c); !t) return core::err(t.error());
         return {};
       }
       templates::TemplateUpdate u;
       u.name = v;
       if (auto t = templates::template_update(list[0].id, u); !t) return core::err(t.error());
       return {};
     },
     json_key([](const Json& j) { return j.at("templates").at(0).at("name").get<std::string>(); }),
     [] { return std::optional((*templates::templates_snapshot())[0].name); },
     templates::templates_store_reset, [] { (void)templates::templates_snapshot(); }},
    {"notes.json",
     [](const std::string& v) {
       auto w = notes::notes_store_lock();
       notes::Note n;
       n.id = "n1";
       n.title = v;
       n.createdAt = n.updatedAt = "2026-01-01T00:00:00+00:00";
       w->notes = {n};
       return notes::notes_save(std::move(w));
     },
     json_key([](const Json& j) { return j.at("notes").at(0).at("title").get<std::string>(); }),
     [] {
       auto d = notes::notes_snapshot();
       return d.notes.empty() ? std::nullopt : std::optional(d.notes[0].title);
     },
     notes::notes_store_reset, notes::notes_store_init},
    {"notes_images_sync.json",
     [](const std::string& v) {
       auto w = notes::notes_images_sidecar().write();
       w->permanent_errors = {{"i1", v}};
       return notes::notes_images_sidecar().save(std::move(w));
     },
     json_key([](const Json& j) { return j.at("permanent_errors").at("i1").get<std::string>(); }),
     []() -> std::optional<std::string> {
       auto s = notes::notes_images_sidecar().snapshot();
       if (!s->permanent_errors.contains("i1")) return std::nullopt;
       return s->permanent_errors.at("i1");
     },
     notes::notes_images_sidecar_reset, [] { (void)notes::notes_images_sidecar().snapshot(); }},
    {"chords.json",
     [](const std::string& v) {
       settings::Chord c;
       c.id = "c1";
       c.keys = {"a", "b"};
       c.label = v;
       return settings::chords_upsert(c);
     },
     json_key([](const Json& j) { return j.at("chords").at(0).at("label").get<std::string>(); }),
     [] { return std::optional(settings::chords_snapshot().at(0).label.value_or("")); },
     settings::chords_store_reset, [] { (void)settings::chords_snapshot(); }},
    {"keyboard_layers.json",
     [](const std::string& v) {
       auto g = settings::keyboard_layers_store_lock();
       settings::KeyboardLayer l;
       l.id = "l1";
       l.name = v;
       g->items = {l};
       return settings::keyboard_layers_save(std::move(g));
     },
     json_key([](const Json& j) { return j.at("layers").at(0).at("name").get<std::string>(); }),
     [] { return std::optional(settings::keyboard_layers_snapshot().at(0).name); },
     settings::keyboard_layers_store_reset, [] { (void)settings::keyboard_layers_snapshot(); }},
    {"empowered_alt_profiles.json",
     [](const std::string& v) {
       auto g = settings::empowered_alt_store_lock();
       settings::EmpoweredAltProfile p;
       p.id = "p1";
       p.name = v;
       g->items = {p};
       return settings::empowered_alt_profiles_save(std::move(g));
     },
     json_key([](const Json& j) { return j.at("profiles").at(0).at("name").get<std::string>(); }),
     [] { return std::optional(settings::empowered_alt_profiles_snapshot().at(0).name); },
     settings::empowered_alt_store_reset, [] { (void)settings::empowered_alt_profiles_snapshot(); }},
    {"auth.dat",
     [](const std::string& v) {
       return auth::auth_state_save(
           {"user-1", v, "token-1", auth::device_fingerprint_compute(), "2026-01-01T00:00:00Z"});
     },
     [](const std::string&) -> std::optional<std::string> {
       auth::auth_session_clear();
       if (!auth::auth_state_load()) return std::nullopt;
       auto s = auth::auth_session_get();
       if (!s) return std::nullopt;
       return s->email;
     },
     nullptr, auth::auth_session_clear, [] { (void)auth::auth_state_load(); }},
    {"sync_state.json",
     [](const std::string& v) {
       auto kind = sync::sync_file_type_from_name(v);
       return sync::sync_state_store_pending({sync::PendingChange{*kind, "2026-01-01T00:00:00Z"}});
     },
     json_key([](const Json& j) { return j.at("pendingChanges").at(0).at("file_type").get<std::string>(); }),
     nullptr, [] {}, [] { (void)sync::sync_state_load(); }},
    {"tombstones.json",
     [](const std::string& v) { return sync::tombstones_save({{"t1", "2026-01-01T00:00:00+00:00", v}}); },
     json_key([](const Json& j) { return j.at("tombstones").at(0).at("fileType").get<std::string>(); }), nullptr,
     [] {}, [] { (void)sync::load_tombstones(); }},
    {"sync_cache.json",
     [](const std::string& v) {
       sync::SyncCache cache;
       sync::sync_cache_insert(cache, sync::SyncFileType::Notes, {v, std::nullopt, "2026-01-01T00:00:00+00:00"});
       return sync::sync_cache_save(cache);
     },
     json_key([](const Json& j) { return j.at("files").at("Notes").at("localHash").get<std::string>(); }), nullptr,
     [] {}, nullptr},
    // The settings both sides last agreed on: its save answers nothing (a
    // base that did not move only makes the next merge see more changes), so
    // the row reads back what reached the disk.
    {"settings_sync_base.json",
     [](const std::string& v) -> core::Status {
       const std::string text = Json{{"triggerDelay", v}}.dump();
       sync::settings_sync_base_save(text);
       auto back = core::env().read_file_if_exists(sync::settings_sync_base_path());
       if (!back || !*back || **back != text) return core::err("settings baseline not saved");
       return {};
     },
     json_key([](const Json& j) { return j.at("triggerDelay").get<std::string>(); }), nullptr, [] {},
     [] { (void)sync::settings_sync_base_load(); }},
    {"references_enrich_cooldown.json",
     [](const std::string& v) { return references::crossref_cooldown_record_attempt("p1", std::stoll(v)); },
     json_key([](const Json& j) { return std::to_string(j.at("p1").get<int64_t>()); }),
     []() -> std::optional<std::string> {
       auto t = references::crossref_cooldown_last_attempt("p1");
       if (!t) return std::nullopt;
       return std::to_string(*t);
     },
     references::crossref_cooldown_reset, [] { (void)references::crossref_cooldown_last_attempt("p1"); }},
    {"last_user_id.txt", [](const std::string& v) { return auth::last_user_id_write(v); },
     [](const std::string& text) -> std::optional<std::string> {
       if (text.empty()) return std::nullopt;
       return text;
     },
     nullptr, [] {}, nullptr},
    {"unprotected_passwords.json",
     [](const std::string& v) {
       auto hold = unprotected_passwords::unprotected_passwords_lock();
       unprotected_passwords::UnprotectedPassword e;
       e.id = "u1";
       e.name = v;
       e.createdAt = e.updatedAt = "2026-01-01T00:00:00+00:00";
       hold->passwords = {e};
       return unprotected_passwords::unprotected_passwords_save(std::move(hold));
     },
     json_key([](const Json& j) { return j.at("passwords").at(0).at("name").get<std::string>(); }),
     [] {
       auto list = *unprotected_passwords::unprotected_passwords_snapshot();
       return list.empty() ? std::nullopt : std::optional(list[0].name);
     },
     unprotected_passwords::unprotected_passwords_forget,
     [] { (void)unprotected_passwords::unprotected_passwords_snapshot(); }},
    {"vault/user-1/vault_config.json",
     [](const std::string& v) {
       vault_user_signed_in();
       auto lock = vault::vault_config_lock();
       vault::VaultConfig c;
       c.createdAt = v;
       return vault::vault_config_save(c);
     },
     json_key([](const Json& j) { return j.at("createdAt").get<std::string>(); }), nullptr, [] {},
     [] {
       vault_user_signed_in();
       (void)vault::vault_config_load();
       (void)vault::vault_create("pw", true);
       (void)vault::vault_unlock("pw");
     },
     false},
    {"vault/user-1/vault.json",
     [](const std::string& v) -> core::Status {
       vault_user_signed_in();
       vault_reopen();
       auto lock = vault::vault_entries_lock();
       auto snap = vault::vault_entries_snapshot_tagged();
       vault::VaultEntry e;
       e.id = "e1";
       e.name = v;
       if (!vault::vault_session_replace_entries_if(snap.generation, {e})) return core::err("Vault is locked");
       return vault::vault_save_current();
     },
     vault_entry_name,
     [] {
       vault_reopen();
       auto entries = vault::vault_entries_snapshot();
       return entries.empty() ? std::nullopt : std::optional(entries[0].name);
     },
     vault::vault_lock_session,
     [] {
       vault_user_signed_in();
       (void)vault::vault_data_load(kVaultKey);
       (void)vault::vault_create("pw", true);
     },
     false},
    {"tether/user-1/identity.zc",
     [](const std::string& v) {
       tether_user_with_key();
       return tether::tether_identity_save(seed_of(v));
     },
     [](const std::string& text) -> std::optional<std::string> {
       auto plain = tether_plain(text, zcrypt::ContainerPayloadType::TetherIdentity);
       if (!plain) return std::nullopt;
       auto seed = tether::tether_identity_file_seed(*plain);
       if (!seed) return std::nullopt;
       std::string v(seed->begin(), seed->end());
       return v.substr(0, v.find('\0'));
     },
     nullptr,
     [] {
       tether::tether_identity_cache_clear();
       zcrypt::zcrypt_key_clear();
     },
     [] {
       tether_user_with_key();
       (void)tether::tether_identity_load();
     },
     true, true},
    {"tether/user-1/pairs.zc",
     [](const std::string& v) {
       tether_user_with_key();
       tether::PairEntries entries;
       entries["fp"] = {v, "macos", "2026-01-01T00:00:00+00:00", std::nullopt, std::nullopt, tether::PairDecision::Yes};
       return tether::tether_pairs_save(entries);
     },
     [](const std::string& text) -> std::optional<std::string> {
       auto plain = tether_plain(text, zcrypt::ContainerPayloadType::TetherPairs);
       if (!plain) return std::nullopt;
       auto entries = tether::pairs_file_parse(*plain);
       if (!entries || !entries->contains("fp")) return std::nullopt;
       return entries->at("fp").label;
     },
     nullptr,
     [] {
       tether::tether_registry_clear();
       zcrypt::zcrypt_key_clear();
     },
     [] {
       tether_user_with_key();
       (void)tether::tether_pairs_load();
     }},
};

// The two values each row saves: first the old one, then the new one.
std::pair<std::string, std::string> values_of(const StoreRow& row) {
  std::string f = row.file;
  if (f == "settings.json") return {"111", "222"};
  if (f == "references_enrich_cooldown.json") return {"1000", "2000"};
  if (f == "sync_state.json") return {"Snippets", "Templates"};
  if (f == "prettify_boxes.json") return {"2", "1"};
  return {"old-value", "new-value"};
}

int error_for(FaultOp op) {
  switch (op) {
    case FaultOp::Write: return ENOSPC;
    case FaultOp::Sync: return EIO;
    case FaultOp::Rename: return EACCES;
    case FaultOp::SyncDir: return EIO;
  }
  return EIO;
}

class StoreFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_shared<FaultEnv>();
    core::set_env(env_);
    forget_all();
  }
  void TearDown() override {
    forget_all();
    core::set_env(nullptr);
  }
  void forget_all() {
    for (const auto& row : kRows) row.restart();
    app::session_log_reset_for_testing();
  }
  // A fresh data folder holding the row's old value.
  fs::path fresh(const StoreRow& row, quillon::testing::TempDir& root, std::optional<quillon::testing::TestDataRoot>& guard) {
    guard.emplace(root.path());  // over the fault-injecting environment
    forget_all();
    env_->arm();
    auto seeded = row.save(values_of(row).first);
    EXPECT_TRUE(seeded) << row.file << ": " << seeded.error();
    return root.path() / "quillex" / row.file;
  }
  static std::string read(const fs::path& p) {
    auto t = core::env().read_file(p);
    return t ? *t : std::string();
  }
  static bool set_aside_exists(const fs::path& p) {
    auto entries = core::env().list_dir(p.parent_path());
    if (!entries) return false;
    for (const auto& e : *entries)
      if (e.name.starts_with(p.filename().string() + ".invalid-")) return true;
    return false;
  }

  std::shared_ptr<FaultEnv> env_;
};

TEST_F(StoreFaults, EverySaveUnderEveryFaultPointLeavesTheOldOrTheNewFile) {
  for (const auto& row : kRows) {
    const auto [old_value, new_value] = values_of(row);
    // A clean save counts the operations the faults can hit.
    std::map<FaultOp, int> counts;
    {
      quillon::testing::TempDir root;
      std::optional<quillon::testing::TestDataRoot> guard;
      fresh(row, root, guard);
      env_->arm();
      ASSERT_TRUE(row.save(new_value)) << row.file;
      for (FaultOp op : testing::kFaultOps) counts[op] = env_->count(op);
      ASSERT_GT(counts[FaultOp::Rename], 0) << row.file << " is not written atomically";
    }
    for (FaultOp op : testing::kFaultOps) {
      for (int n = 1; n <= counts[op]; ++n) {
        for (bool power : {false, true}) {
          SCOPED_TRACE(std::string(row.file) + ": " + (power ? "power lost after " : "failed ") +
                       testing::fault_op_name(op) + " #" + std::to_string(n));
          quillon::testing::TempDir root;
          std::optional<quillon::testing::TestDataRoot> guard;
          fs::path file = fresh(row, root, guard);
          const std::string old_bytes = read(file);
          env_->arm();
          if (power) env_->lose_power_after(op, n);
          else env_->fail_nth(op, n, error_for(op));
          core::Status saved = row.save(new_value);

          // What the user was shown stays in memory: the change.
          if (row.memory) {
            EXPECT_EQ(row.memory(), std::optional(new_value));
          }

          env_->power_on();
          std::string on_disk = read(file);
          auto key = row.key_of(on_disk);
          ASSERT_TRUE(key.has_value()) << "not a complete file: \"" << on_disk << "\"";
          EXPECT_TRUE(*key == old_value || *key == new_value) << *key;
          if (*key == old_value) {
            EXPECT_EQ(on_disk, old_bytes);
          }
          if (saved) {
            EXPECT_EQ(*key, new_value) << "success answered for a save that is not on disk";
          }
          auto hit = env_->fault_path();
          bool own_file = hit && hit->filename().string().starts_with(fs::path(row.file).filename().string());
          if (!power && own_file) {
            EXPECT_FALSE(saved) << "a failed save answered success";
          }
          EXPECT_FALSE(set_aside_exists(file));

          // The next launch reads what is on disk.
          row.restart();
          if (row.memory) {
            EXPECT_EQ(row.memory(), key);
          }
        }
      }
    }
  }
}

// The library's database under every write and sync fault and a power loss
// after each: after a restart it opens (never set aside) and holds the old
// or the new folder name; a save answered as success is the new one, and a
// failed operation is never answered as success.
TEST_F(StoreFaults, TheReferencesLibraryUnderEveryWriteAndSyncFault) {
  quillon::testing::SqliteFaultVfs vfs;
  auto save = [](const std::string& name) {
    references::ReferenceFolder f;
    f.id = "f1";
    f.name = name;
    f.createdAt = 1;
    f.updatedAt = 2;
    return references::reference_folders_upsert(f);
  };
  // A restart: the connection goes and the file is opened afresh.
  auto after_restart = []() -> std::optional<std::string> {
    references::references_db_close();
    auto list = references::reference_folders_list();
    if (!list || list->size() != 1) return std::nullopt;
    return (*list)[0].name;
  };
  auto fresh_library = [&](quillon::testing::TempDir& root, std::optional<quillon::testing::TestDataRoot>& guard) {
    guard.emplace(root.path());
    references::references_db_close();
    vfs.power_on();
    EXPECT_TRUE(save("old-value"));
    vfs.arm();
    return root.path() / "quillex" / "references.db";
  };
  std::map<FaultOp, int> counts;
  {
    quillon::testing::TempDir root;
    std::optional<quillon::testing::TestDataRoot> guard;
    fresh_library(root, guard);
    ASSERT_TRUE(save("new-value"));
    for (FaultOp op : {FaultOp::Write, FaultOp::Sync}) counts[op] = vfs.count(op);
    ASSERT_GT(counts[FaultOp::Write], 0);
    ASSERT_GT(counts[FaultOp::Sync], 0) << "a commit that is not synced is not durable";
    references::references_db_close();
  }
  for (FaultOp op : {FaultOp::Write, FaultOp::Sync}) {
    for (int n = 1; n <= counts[op]; ++n) {
      for (bool power : {false, true}) {
        SCOPED_TRACE(std::string("references.db: ") + (power ? "power lost after " : "failed ") +
                     testing::fault_op_name(op) + " #" + std::to_string(n));
        quillon::testing::TempDir root;
        std::optional<quillon::testing::TestDataRoot> guard;
        fs::path file = fresh_library(root, guard);
        if (power) vfs.lose_power_after(op, n);
        else vfs.fail_nth(op, n);
        core::Status saved = save("new-value");
        vfs.power_on();
        auto name = after_restart();
        ASSERT_TRUE(name.has_value()) << "the library does not open with its one folder";
        EXPECT_TRUE(*name == "old-value" || *name == "new-value") << *name;
        if (saved) {
          EXPECT_EQ(*name, "new-value") << "success answered for a save that is not on disk";
        }
        if (!power) {
          EXPECT_FALSE(saved) << "a failed write or sync answered success";
        }
        EXPECT_FALSE(set_aside_exists(file));
        references::references_db_close();
      }
    }
  }
}

TEST_F(StoreFaults, AnUnreadableFileIsSetAsideAndLogged) {
  for (const auto& row : kRows) {
    if (!row.load) continue;
    SCOPED_TRACE(row.file);
    quillon::testing::TempDir root;
    std::optional<quillon::testing::TestDataRoot> guard;
    fs::path file = fresh(row, root, guard);
    app::session_log_init();
    row.restart();
    ASSERT_TRUE(core::env().write_file_atomic(file, "{ not json !"));
    row.load();
    if (!row.set_aside) {
      EXPECT_EQ(read(file), "{ not json !") << "stays, and nothing writes over it";
      EXPECT_FALSE(set_aside_exists(file));
      continue;
    }
    if (row.replaced) {
      EXPECT_NE(read(file), "{ not json !");
    } else {
      EXPECT_FALSE(core::env().exists(file));
    }
    ASSERT_TRUE(set_aside_exists(file));
    auto log = read(*app::session_log_path());
    EXPECT_NE(log.find(std::string("ERROR [pid=")), std::string::npos);
    EXPECT_NE(log.find(fs::path(row.file).filename().string() + " could not be read ("), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace quillon
