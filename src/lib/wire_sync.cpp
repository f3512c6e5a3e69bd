// Sync's kind codecs and appliers: each synced kind whose store exists is
// read with that store's reader and written with its pretty writer when sync
// merges or strips a document of the kind, and its store loads the file
// again after a download replaced it. And the sync engine's services: the
// settings, the account, the typing statistics, the container rollout and
// the tasks that wait for a clean pass.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/logger.h"
#include "app/store_files.h"
#include "auth/account_hooks.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "auth/sign_in.h"
#include "auth/user_switch.h"
#include "core/json_list_parts.h"
#include "core/json_tree_builder.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "core/thread.h"
#include "typing_feedback/time_saved.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "tether/mod/runtime.h"
#include "sync/sync_services.h"
#include "unprotected_passwords/rollout/key_tasks.h"
#include "unprotected_passwords/rollout/plaintext_purge.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "windows/precreate.h"
#include "didivovuv_hotswaps/hotswap_data.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "chains/chain_record.h"
#include "chains/chain_store.h"
#include "autorun/autorun_record.h"
#include "autorun/autorun_runner.h"
#include "autorun/autorun_store.h"
#include "focus/focus_profile.h"
#include "quicklaunch/quicklaunch_app.h"
#include "quicklaunch/quicklaunch_store.h"
#include "focus/focus_store.h"
#include "genius/genius_data.h"
#include "genius/genius_store.h"
#include "lib/wiring.h"
#include "monitor/monitor_profile.h"
#include "monitor/storage.h"
#include "mouse_gestures/gesture_data.h"
#include "mouse_gestures/gesture_store.h"
#include "mouse_menu/menu_data.h"
#include "mouse_menu/menu_store.h"
#include "workspace/store.h"
#include "workspace/workspace_profile.h"
#include "notes/image_sync.h"
#include "notes/note_records.h"
#include "notes/notes_store.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/os_settings_data.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_data.h"
#include "snippets/snippet_store.h"
#include "sync/apply_downloads.h"
#include "sync/kind_merge.h"
#include "templates/template_data.h"
#include "templates/template_store.h"
#include "unprotected_passwords/unprotected_password.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "references/storage/synced_documents.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_blob_sync.h"
#include "vault/vault_config_merge.h"
#include "vault/vault_session.h"
#include "zcrypt/key_slot.h"

namespace quillon::lib {

namespace {

// A codec from a reader (text to Result<Root>) and a writer (Root to text).
template <class Read, class Write>
sync::KindCodec codec(Read read, Write write) {
  sync::KindCodec c;
  c.rewrite = [read, write](std::string_view text) -> core::Result<std::string> {
    auto root = read(text);
    if (!root) return std::move(root).take_error();
    return write(*root);
  };
  return c;
}

// The codec's read on a parsed document, from the reader of a document
// tree (JsonValue to JsonResult<Root>) and the writer to a sink: what the
// text codec gives, as a tree. A document that already is what the writer
// writes (a file this program or a peer wrote) is kept as it is.
template <class Read, class Write>
sync::KindCodec with_tree(sync::KindCodec c, Read read, Write write) {
  c.read_tree = [read, write](core::JsonValue&& doc, std::string_view text) -> core::Result<core::JsonValue> {
    auto root = read(doc);
    if (!root) return core::err(core::json_error_text(root.error(), text));
    core::JsonTreeMatch same(doc);
    write(same, *root);
    if (same.matched()) return std::move(doc);
    core::JsonTreeBuilder tree;
    write(tree, *root);
    return tree.take();
  };
  return c;
}

// Whether `check` holds for every index below `n`; a long run is checked in
// parts side by side (on threads of their own; the first part on this
// thread, and any part whose thread cannot start).
bool all_in_parts(size_t n, const std::function<bool(size_t)>& check) {
  const size_t parts = core::json_list_threads(n);
  std::atomic<bool> failed = false;
  auto run = [&](size_t part) {
    for (size_t i = n * part / parts, to = n * (part + 1) / parts; i < to && !failed.load(std::memory_order_relaxed); ++i)
      if (!check(i)) failed = true;
  };
  core::run_parts(parts, "sync-read-part", run);
  return !failed;
}

// with_tree for a document whose list `key` holds many records, read from
// the tree item by item: the root is read and matched with that list left
// empty, and each item on its own by the item's reader and writer, side by
// side. The list's reader reads its items one by one, each alone, and the
// root's writer writes each item by the item's writer, so the whole reads
// and matches exactly when the root so emptied and every item do. The
// document then is kept as it is; any other outcome (a refusal, a document
// the writer writes otherwise, the key repeated or not a list) takes the
// whole read, which gives the same message or tree as without this.
template <class ReadRoot, class WriteRoot, class ReadItem, class WriteItem>
sync::KindCodec with_tree_by_items(sync::KindCodec c, std::string_view key, ReadRoot read_root, WriteRoot write_root,
                                   ReadItem read_item, WriteItem write_item) {
  c = with_tree(std::move(c), read_root, write_root);
  c.read_tree = [whole = std::move(c.read_tree), key, read_root, write_root, read_item, write_item](
                    core::JsonValue&& doc, std::string_view text) -> core::Result<core::JsonValue> {
    constexpr size_t kManyItems = 4096;
    core::JsonValue* list = nullptr;
    size_t named = 0;
    if (doc.is_object())
      for (auto& m : doc.members)
        if (m.key == key && ++named == 1) list = &m.value;
    if (named != 1 || !list->is_array() || list->items.size() < kManyItems) return whole(std::move(doc), text);
    std::vector<core::JsonValue> items = std::move(list->items);
    list->items.clear();
    bool same = false;
    if (auto root = read_root(doc)) {
      core::JsonTreeMatch match(doc);
      write_root(match, *root);
      same = match.matched();
    }
    same = same && all_in_parts(items.size(), [&](size_t i) {
             auto item = read_item(items[i]);
             if (!item) return false;
             core::JsonTreeMatch match(items[i]);
             write_item(match, *item);
             return match.matched();
           });
    list->items = std::move(items);
    if (same) return std::move(doc);
    return whole(std::move(doc), text);
  };
  c.item_list = std::string(key);
  c.read_item = [read_item, write_item](core::JsonValue& v) {
    auto item = read_item(v);
    if (!item) return false;
    core::JsonTreeMatch same(v);
    write_item(same, *item);
    if (same.matched()) return true;
    core::JsonTreeBuilder tree;
    write_item(tree, *item);
    v = tree.take();
    return true;
  };
  return c;
}

template <class T>
sync::KindCodec list_store_codec() {
  using Traits = settings::ListStoreTraits<T>;
  return codec([](std::string_view t) { return Traits::parse(t); },
               [](const settings::ListRoot<T>& r) { return Traits::serialize(r); });
}

// Whether a sealed password entry opens, under the held zcrypt key, to an
// entry without password and abbreviation; none without a key or when it
// does not open. The opened copy's fields are wiped before it is dropped.
std::optional<bool> password_entry_opens_blank(const core::JsonValue& json) {
  auto key = zcrypt::zcrypt_key();
  if (!key) return std::nullopt;
  auto entry = unprotected_passwords::unprotected_password_from_json(json, core::JsonForm::Text);
  if (!entry) return std::nullopt;
  const bool opened = unprotected_passwords::unprotected_password_unseal(*entry, *key).ok();
  const bool blank = opened && entry->password.empty() && entry->abbreviation.empty();
  crypto::wipe(entry->password);
  crypto::wipe(*key);
  if (!opened) return std::nullopt;
  return blank;
}

// A reload step from the store's reload. `own_prefix` is a prefix the
// store's own error already carries, dropped so the line names the cause once.
sync::ReloadStep reload_step(std::string prefix, core::Status (*reload)(), std::string own_prefix = {}) {
  return {std::move(prefix), [reload, own_prefix]() -> core::Status {
            auto st = reload();
            if (st || own_prefix.empty() || !st.error().starts_with(own_prefix)) return st;
            return core::err(st.error().substr(own_prefix.size()));
          }};
}

template <class T>
sync::ReloadStep list_store_reload(std::string prefix) {
  return {std::move(prefix), [] { return settings::ListStore<T>::instance().file_store().reload(); }};
}

// Holds a lock for as long as the returned handle lives.
template <class Lock>
std::function<std::shared_ptr<void>()> hold(Lock (*take)()) {
  return [take]() -> std::shared_ptr<void> { return std::make_shared<Lock>(take()); };
}

sync::ReloadStep apply_settings_step() {
  return {"", [] {
            settings::settings_apply_after_sync();
            return core::Status{};
          }};
}

void wire_sync_appliers() {
  using K = sync::SyncFileType;
  std::map<K, sync::KindApplier> a;
  a[K::Snippets].reload = {reload_step("Failed to reload snippets: ", snippets::snippets_reload)};
  a[K::GeniusSnippets].reload = {reload_step("Failed to reload genius snippets: ", genius::genius_snippets_reload)};
  a[K::UnprotectedPasswords].reload = {
      reload_step("Failed to reload unprotected passwords: ", unprotected_passwords::unprotected_passwords_reload)};
  a[K::Templates].reload = {reload_step("Failed to reload templates: ", templates::templates_reload)};
  a[K::Settings].reload = {reload_step("Failed to reload settings: ", settings::settings_reload), apply_settings_step()};
  a[K::Settings].hold = settings::settings_commit_hold;
  a[K::Settings].check = [](std::string_view text) -> core::Status {
    if (auto s = settings::settings_from_json_bytes(text); !s) return core::err(s.error());
    return {};
  };
  a[K::OsSettings].reload = {reload_step("Failed to reload os settings: ", settings::os_settings_reload),
                             reload_step("Failed to reload settings after os settings: ", settings::settings_reload),
                             apply_settings_step()};
  a[K::FocusProfiles].reload = {reload_step("Failed to reload focus profiles: ", focus::focus_profiles_reload)};
  a[K::Chains].reload = {reload_step("Failed to reload chains: ", chains::chains_reload)};
  a[K::Autorun].reload = {reload_step("Failed to reload autorun data: ", autorun::autorun_data_reload)};
  a[K::QuickLaunchApps].reload = {reload_step("Failed to reload quicklaunch apps: ", quicklaunch::quicklaunch_apps_reload)};
  a[K::MonitorProfiles].reload = {reload_step("Failed to reload monitor profiles: ", monitor::monitor_profiles_reload)};
  a[K::WorkspaceProfiles].reload = {
      reload_step("Failed to reload workspace profiles: ", workspace::workspace_store_reload)};
  // The notes' reload is their seal pass: it opens what the notes key opens
  // and seals at rest what the download brought in the clear.
  a[K::Notes].reload = {reload_step("Failed to reload notes: ", notes::notes_seal_pass)};
  a[K::DidivovuvHotswaps].reload = {reload_step("Failed to reload didivovuv hotswaps: ",
                                                didivovuv_hotswaps::hotswaps_reload, "Failed to reload hotswaps: ")};
  a[K::MouseGestures].reload = {reload_step("Failed to reload mouse gestures: ", mouse_gestures::mouse_gestures_reload,
                                            "Failed to reload mouse gestures: ")};
  a[K::MouseMenu].reload = {
      reload_step("Failed to reload mouse menu: ", mouse_menu::mouse_menu_reload, "Failed to reload mouse menu: ")};
  a[K::EmpoweredAltProfiles].reload = {
      list_store_reload<settings::EmpoweredAltProfile>("Failed to reload empowered alt profiles: ")};
  a[K::KeyboardLayers].reload = {list_store_reload<settings::KeyboardLayer>("Failed to reload keyboard layers: ")};
  a[K::Chords].reload = {list_store_reload<settings::Chord>("Failed to reload chords: ")};
  // The vault files are written under the vault's own locks and read afresh
  // at the next unlock.
  const std::string vault_note = "Vault file updated from cloud — vault will need re-unlock";
  a[K::Vault] = {hold(vault::vault_file_lock), {}, vault_note, [](std::string_view text) -> core::Status {
                   if (auto v = vault::encrypted_vault_data_from_json_str(text); !v) return core::err(v.error());
                   return {};
                 }, {}, {}};
  a[K::VaultConfig] = {hold(vault::vault_config_lock), {}, vault_note, [](std::string_view text) -> core::Status {
                         if (auto v = vault::vault_config_from_json_str(text); !v) return core::err(v.error());
                         return {};
                       }, {}, {}};
  // The references library lives in its database: the documents are its
  // export, and a download or merge goes back through its import.
  a[K::Papers].snapshot = references::papers_snapshot;
  a[K::Papers].import = references::papers_import;
  a[K::ReferenceFolders].snapshot = references::reference_folders_snapshot;
  a[K::ReferenceFolders].import = references::reference_folders_import;
  sync::sync_kind_appliers_connect(std::move(a));
}

void wire_sync_services() {
  sync::SyncServices s;
  s.settings_flags = []() -> core::Result<sync::SyncSettingsFlags> {
    auto current = settings::settings_current();
    if (!current) return core::err(current.error());
    return sync::SyncSettingsFlags{current->vaultCloudSyncEnabled, current->referencesEnabled};
  };
  s.settings_default_json = [] { return settings::settings_to_json_value(settings::settings_default()); };
  s.time_saved_take_pending = typing_feedback::time_saved_take_pending;
  s.time_saved_add = typing_feedback::time_saved_persist;
  s.session_verified_recently = auth::session_verified_recently;
  s.credentials = []() -> std::optional<sync::SyncCredentials> {
    auto user = auth::current_user_id();
    auto token = auth::session_token_current();
    if (!user || !token) return std::nullopt;
    return sync::SyncCredentials{*user, *token};
  };
  s.device_fingerprint = auth::device_fingerprint_compute;
  s.sign_out_local_cleanup = auth::sign_out_local_cleanup;
  // Events reach the pages once the application exists (asked at each
  // event: sync may start before start-up has set the handle).
  s.emitter = []() -> sync::SyncEmitter {
    return [](const std::string& event, const nlohmann::ordered_json& payload) {
      if (shell::global_app_handle().is_set()) shell::emit_ordered(event, payload);
    };
  };
  s.ownership_check = [](std::string_view file, std::string_view text) {
    app::ownership_check_foreign(file, auth::json_owner_id(text));
  };
  s.zc_container_latched = unprotected_passwords::zc_container_latched;
  s.zc_container_latch = [](sync::SyncFileType kind, const std::string& reason) {
    (void)unprotected_passwords::zc_container_latch(kind, reason);
  };
  s.zc_gate_open = [] { return unprotected_passwords::zc_state().gateOpen; };
  s.seal_purge_clean = [] { return unprotected_passwords::seal_rollout_state().purgeCleanAt.has_value(); };
  s.plaintext_purge_check = unprotected_passwords::plaintext_purge_check;
  s.vault_route = vault::vault_sync_route;
  s.vault_config_route = vault::vault_config_sync_route;
  s.vault_unlocked = vault::vault_auto_lock_check;
  s.vault_config_restore_merge = [](std::string_view local, std::string_view snapshot) -> core::Result<std::string> {
    auto merged = vault::vault_config_merge(local, snapshot, {}, {}, /*prefer_local=*/false);
    if (!merged) return std::move(merged).take_error();
    return std::move(merged->text);
  };
  s.after_clean_pass = {
      // The login run of the autorun, armed by the sign-in: the first clean
      // pass takes it.
      {"login_autorun", autorun::autorun_after_clean_sync},
      {"zcrypt_key_tasks", unprotected_passwords::zcrypt_start_key_tasks},
      {"tether_reconcile", [] { tether::tether_reconcile(false); }},
      // A sweep of unreferenced cloud images waits for a clean pass; the
      // worker runs "post-sync".
      {"notes_images_sync_kick", [] { notes::image_sync().after_sync(); }},
      {"overlay_prewarm",
       [] {
         if (auto* app = shell::global_app_handle().get()) windows::prewarm_start(**app);
       }},
  };
  sync::sync_services_connect(std::move(s));
}

}  // namespace

void wire_sync() {
  using K = sync::SyncFileType;
  std::map<K, sync::KindCodec> codecs;
  codecs[K::Snippets] = with_tree_by_items(
      codec([](std::string_view t) { return snippets::snippet_data_from_text(t); },
            [](const snippets::SnippetData& d) { return snippets::snippet_data_to_text(d); }),
      "snippets", [](const core::JsonValue& v) { return snippets::snippet_data_from_json(v, core::JsonForm::Text); },
      snippets::write_snippet_data,
      [](const core::JsonValue& v) { return snippets::snippet_from_json(v, core::JsonForm::Text); },
      snippets::write_snippet);
  codecs[K::GeniusSnippets] =
      codec([](std::string_view t) { return genius::genius_data_from_json_str(t); },
            [](const genius::GeniusSnippetData& d) { return genius::genius_data_to_pretty_json(d); });
  codecs[K::UnprotectedPasswords] =
      codec([](std::string_view t) { return unprotected_passwords::unprotected_password_data_from_json_str(t); },
            [](const unprotected_passwords::UnprotectedPasswordData& d) {
              return unprotected_passwords::unprotected_password_data_write_json(d);
            });
  codecs[K::UnprotectedPasswords].sealed_entry_blank = password_entry_opens_blank;
  codecs[K::Templates] = codec([](std::string_view t) { return templates::template_data_from_text(t); },
                               [](const templates::TemplateData& d) { return templates::template_data_serialize(d); });
  codecs[K::OsSettings] = codec([](std::string_view t) { return settings::os_settings_data_from_json_bytes(t); },
                                [](const settings::OsSettingsData& d) {
                                  std::string out;
                                  core::JsonWriter w(out, true);
                                  settings::os_settings_data_serialize(d, w);
                                  return out;
                                });
  codecs[K::EmpoweredAltProfiles] = list_store_codec<settings::EmpoweredAltProfile>();
  codecs[K::KeyboardLayers] = list_store_codec<settings::KeyboardLayer>();
  codecs[K::Chords] = list_store_codec<settings::Chord>();
  codecs[K::FocusProfiles] = codec([](std::string_view t) { return focus::focus_data_from_json(t); },
                                   [](const focus::FocusProfileData& d) { return focus::focus_data_to_pretty_json(d); });
  codecs[K::Chains] = codec([](std::string_view t) { return chains::chains_data_from_text(t); },
                            [](const chains::ChainsData& d) { return chains::chains_data_to_pretty_json(d); });
  // An entry holding a login step this build cannot write fails the rewrite.
  codecs[K::QuickLaunchApps].rewrite = [](std::string_view t) -> core::Result<std::string> {
    auto d = quicklaunch::quicklaunch_data_from_text(t);
    if (!d) return core::err(d.error());
    return quicklaunch::quicklaunch_data_encode(*d);
  };
  codecs[K::Autorun] = codec([](std::string_view t) { return autorun::autorun_data_from_text(t); },
                             [](const autorun::AutorunData& d) { return autorun::autorun_data_to_pretty_json(d); });
  codecs[K::MonitorProfiles] =
      codec([](std::string_view t) { return monitor::monitor_profile_data_parse(t); },
            [](const monitor::MonitorProfileData& d) { return monitor::monitor_profile_data_serialize(d); });
  codecs[K::WorkspaceProfiles] =
      codec([](std::string_view t) { return workspace::workspace_profile_data_parse(t); },
            [](const workspace::WorkspaceProfileData& d) { return workspace::workspace_profile_data_serialize(d); });
  codecs[K::DidivovuvHotswaps] =
      codec([](std::string_view t) { return didivovuv_hotswaps::hotswap_data_from_text(t); },
            [](const didivovuv_hotswaps::HotswapData& d) { return didivovuv_hotswaps::hotswap_data_serialize(d); });
  codecs[K::MouseGestures] =
      codec([](std::string_view t) { return mouse_gestures::gesture_data_from_text(t); },
            [](const mouse_gestures::MouseGestureData& d) { return mouse_gestures::gesture_data_serialize(d); });
  codecs[K::MouseMenu] = codec([](std::string_view t) { return mouse_menu::menu_data_from_text(t); },
                               [](const mouse_menu::MouseMenuData& d) { return mouse_menu::menu_data_serialize(d); });
  codecs[K::Notes] = codec([](std::string_view t) { return notes::notes_data_from_text(t); },
                           [](const notes::NotesData& d) { return notes::notes_data_to_pretty_json(d); });
  codecs[K::Papers] = codec([](std::string_view t) { return references::papers_data_read(t); },
                            [](const std::vector<references::Paper>& d) { return references::papers_data_serialize(d); });
  codecs[K::ReferenceFolders] =
      codec([](std::string_view t) { return references::reference_folders_data_read(t); },
            [](const std::vector<references::ReferenceFolder>& d) {
              return references::reference_folders_data_serialize(d);
            });
  sync::sync_kind_codecs_connect(std::move(codecs));
  wire_sync_appliers();
  wire_sync_services();
}

}  // namespace quillon::lib
