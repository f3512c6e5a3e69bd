// The command table: every command the front end can call, in the order the
// dispatcher compares names. One line per command, for the commands that
// exist; a name no row holds answers "Command <name> not found". A feature
// that lands adds its rows here, in the order of the command interface.
//
// A row: command(name, mode, gate, body, arguments...), see command.h. The
// body is the owning module's function; the row only names its arguments
// (camelCase keys with their kinds), its gate and its mode.
#include "accountability/accountability_log.h"
#include "accountability/accountability_timer.h"
#include "app/log_commands.h"
#include "auth/account_management.h"
#include "auth/auth_status.h"
#include "auth/device_fingerprint.h"
#include "auth/device_sessions.h"
#include "auth/oauth_flow.h"
#include "auth/password_reset.h"
#include "auth/sign_in.h"
#include "auth/userfiles.h"
#include "autorun/autorun_commands.h"
#include "chains/chain_commands.h"
#include "commands/app_commands.h"
#include "quicklaunch/quicklaunch_commands.h"
#include "commands/caret_probes.h"
#include "commands/dictation_commands.h"
#include "commands/dispatcher.h"
#include "commands/settings_rows.h"
#include "didivovuv_hotswaps/hotswap_data.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "mouse_gestures/gesture_data.h"
#include "mouse_gestures/gesture_store.h"
#include "mouse_menu/menu_data.h"
#include "mouse_menu/menu_store.h"
#include "digest/session_digest.h"
#include "expansion/expansion_switch.h"
#include "focus/focus_commands.h"
#include "focus/focus_enforcement.h"
#include "genius/genius_builder.h"
#include "genius/genius_commands.h"
#include "genius/genius_data.h"
#include "genius/genius_edit.h"
#include "image_paster/image_paster_commands.h"
#include "prettify/prettify_commands.h"
#include "dictation/dictation_anchor.h"
#include "dictation/dictation_keepalive.h"
#include "layout_enforcer/layout_enforcer.h"
#include "modifier_overlay/modifier_overlay.h"
#include "global_shortcuts/mode_toggles.h"
#include "remember/remember_screenshot.h"
#include "typing_feedback/time_saved.h"
#include "local_bridge/local_bridge.h"
#include "madness/madness_commands.h"
#include "media_storage/migrate.h"
#include "media_storage/storage_commands.h"
#include "monitor/commands.h"
#include "monitor/monitor_profile.h"
#include "monitor/remote_tools.h"
#include "monitor/ssh.h"
#include "window_picker/commands.h"
#include "net/proxy_config.h"
#include "ocr/capture_region.h"
#include "ocr/capture_slot.h"
#include "ocr/ocr_probes.h"
#include "net/update_check.h"
#include "parser/durozivevo.h"
#include "parser/parser_commands.h"
#include "platform/macos/permissions/permission_commands.h"
#include "platform/macos/pcsc/pcsc_bus.h"
#include "platform/macos/usb/usb_bus.h"
#include "references/citation/citation_commands.h"
#include "references/crossref/refresh_crossref.h"
#include "references/extract/pdfium_locate.h"
#include "references/ingest/dropped_files.h"
#include "references/ingest/ingest.h"
#include "references/ingest/reenrich.h"
#include "references/ingest/rescan.h"
#include "references/references_commands.h"
#include "references/thumbnail/thumbnail.h"
#include "settings/commands/settings_commands.h"
#include "settings/settings_read.h"
#include "sharing/share_commands.h"
#include "smart_complete/popup_commands.h"
#include "snippets/datetime_tokens.h"
#include "snippets/snippet_commands.h"
#include "snippets/snippet_edit.h"
#include "snippets/snippet_from_selection.h"
#include "snippets/snippet_import.h"
#include "notes/anki_export.h"
#include "notes/compile/compile_note.h"
#include "notes/image_commands.h"
#include "notes/note_records.h"
#include "notes/notes_commands.h"
#include "notes/notes_export.h"
#include "notes/subnotes.h"
#include "sync/backup_restore.h"
#include "sync/backup_snapshots.h"
#include "sync/sync_commands.h"
#include "templates/capture_clipboard.h"
#include "templates/template_store.h"
#include "tether/commands.h"
#include "tether/push/push.h"
#include "unprotected_passwords/rollout/key_tasks.h"
#include "unprotected_passwords/unprotected_password_commands.h"
#include "crypto/bytes.h"
#include "vault/twofa/key_only.h"
#include "vault/twofa/key_unlock.h"
#include "vault/twofa/locked_notes.h"
#include "vault/twofa/twofa_switch.h"
#include "vault/vault_commands.h"
#include "vault/yubikey/wrap_commands.h"
#include "usb_login/usb_login_offer.h"
#include "usb_login/usb_manage.h"
#include "workspace/commands.h"
#include "workspace/workspace_profile.h"

namespace quillon::commands {

using namespace kinds;
using core::json_kinds::ValueList;

namespace {

// A login step list: a step of a known kind that does not read refuses the
// command; one of a kind this build does not know is kept as written.
using LoginSteps = ReadWith<&autologin::auto_login_steps_from_command>;
// The monitor profile records of the command arguments.
using MonitorStates = ReadWith<&monitor::monitor_states_from_json>;
using RemoteStates = ReadWith<&monitor::remote_states_from_json>;
// The workspace records of the command arguments.
using MonitorGrids = ReadWith<&workspace::monitor_grids_from_json>;
using AppProfiles = ReadWith<&workspace::app_profiles_from_json>;

namespace yk = vault::yubikey;
// The security keys' buses: the host's simulated keys while the control
// server runs, the system's libusb and pcsc-lite otherwise.
platform::host::UsbApi& usb() { return platform::macos::usb_bus(); }
yk::KeyBuses keys() { return {platform::macos::usb_bus(), platform::macos::pcsc_bus()}; }
using AuthArg = ReadWith<&yk::auth_proof_from_json>;

// Runs a body on a master-password argument and wipes that copy after.
template <class F>
auto password_wiped(std::string& password, F&& body) {
  auto r = body();
  crypto::wipe(password);
  return r;
}

// The focus commands that act with the calling application's handle.
core::Status focus_activate_from(const CallContext& caller, const std::string& id) {
  return focus::focus_activate_profile(caller.app, id);
}
core::Status focus_hardcore_quit_from(const CallContext& caller, const std::string& password) {
  return focus::focus_hardcore_quit(caller.app, password);
}

std::vector<Command> command_rows() {
  return {
      command("session_log_write", Mode::Sync, Gate::None, app::session_log_write, arg<Str>("level"), arg<Str>("msg"), arg<Opt<Str>>("windowLabel")),
      command("get_third_party_notices", Mode::Sync, Gate::None, third_party_notices),
      command("open_third_party_notices", Mode::Sync, Gate::None, open_third_party_notices),
      command("popup_update_hit_rects", Mode::Sync, Gate::None, smart_complete::popup_update_hit_rects, arg<Json>("rects"), arg<Opt<Json>>("rowRects")),
      command("popup_mute_instance", Mode::Sync, Gate::SignIn, smart_complete::popup_mute_instance),
      command("popup_slash_dismiss", Mode::Sync, Gate::None, smart_complete::popup_slash_dismiss),
      command("sidecar_status", Mode::Sync, Gate::None, sidecar_status),
      command("get_all_snippets", Mode::Sync, Gate::SignIn, snippets::cmd_get_all_snippets),
      command("get_snippet", Mode::Sync, Gate::SignIn, snippets::cmd_get_snippet, arg<Str>("id")),
      command("create_snippet", Mode::Sync, Gate::SignIn, snippets::cmd_create_snippet, arg<ReadWith<&snippets::snippet_create_from_json>>("snippet")),
      command("stash_snippet", Mode::Sync, Gate::None, snippets::cmd_stash_snippet, arg<Str>("content"), arg<Opt<Str>>("name"), arg<Opt<Bool>>("isRichText")),
      command("update_snippet", Mode::Sync, Gate::SignIn, snippets::cmd_update_snippet, arg<Str>("id"), arg<ReadWith<&snippets::snippet_update_from_json>>("snippet")),
      command("delete_snippet", Mode::Sync, Gate::SignIn, snippets::snippet_delete, arg<Str>("id")),
      command("get_snippet_folders", Mode::Sync, Gate::SignIn, snippets::cmd_get_snippet_folders),
      command("create_snippet_folder", Mode::Sync, Gate::SignIn, snippets::cmd_create_snippet_folder, arg<ReadWith<&snippets::snippet_folder_create_from_json>>("folder")),
      command("update_snippet_folder", Mode::Sync, Gate::SignIn, snippets::cmd_update_snippet_folder, arg<Str>("id"), arg<ReadWith<&snippets::snippet_folder_update_from_json>>("folder")),
      command("delete_snippet_folder", Mode::Sync, Gate::SignIn, snippets::snippet_folder_delete, arg<Str>("id")),
      command("move_snippets_to_folder", Mode::Sync, Gate::SignIn, snippets::snippets_move_to_folder, arg<StrList>("ids"), arg<Opt<Str>>("folderId")),
      command("preview_datetime_token", Mode::Sync, Gate::SignIn, snippets::datetime_tokens_expand_text, arg<Str>("token")),
      command("snippets_reorder", Mode::Sync, Gate::SignIn, snippets::snippets_reorder, arg<Opt<Str>>("parentId"), arg<ReadWith<&snippets::reorder_items_from_json>>("items")),
      command("get_genius_folders", Mode::Sync, Gate::SignIn, genius::cmd_get_genius_folders),
      command("create_genius_folder", Mode::Sync, Gate::SignIn, genius::cmd_create_genius_folder, arg<ReadWith<&snippets::snippet_folder_create_from_json>>("folder")),
      command("update_genius_folder", Mode::Sync, Gate::SignIn, genius::cmd_update_genius_folder, arg<Str>("id"), arg<ReadWith<&snippets::snippet_folder_update_from_json>>("folder")),
      command("delete_genius_folder", Mode::Sync, Gate::SignIn, genius::genius_folder_delete, arg<Str>("id")),
      command("move_genius_to_folder", Mode::Sync, Gate::SignIn, genius::genius_move_to_folder, arg<StrList>("ids"), arg<Opt<Str>>("folderId")),
      command("genius_reorder", Mode::Sync, Gate::SignIn, genius::genius_reorder, arg<Opt<Str>>("parentId"), arg<ReadWith<&snippets::reorder_items_from_json>>("items")),
      command("get_settings", Mode::Sync, Gate::SignIn, settings_get_reply),
      command("mac_permissions_status", Mode::Sync, Gate::None, platform::macos::mac_permissions_status),
      command("mac_permissions_request", Mode::Sync, Gate::None, platform::macos::mac_permissions_request, arg<Str>("kind")),
      command("update_settings", Mode::Sync, Gate::None, settings_update_reply, arg<ReadWith<&settings::settings_from_json_node>>("settings"), arg<Opt<ReadWith<&settings::settings_from_json_node>>>("base")),
      command("get_resolved_ui_language", Mode::Sync, Gate::None, settings_resolved_ui_language),
      command("get_expansion_disabled", Mode::Sync, Gate::None, expansion::get_expansion_disabled),
      command("set_expansion_disabled", Mode::Sync, Gate::None, expansion::set_expansion_disabled, arg<Bool>("disabled")),
      command("toggle_expansion_disabled", Mode::Sync, Gate::None, expansion::toggle_expansion_disabled),
      command("add_ignored_window", Mode::Sync, Gate::SignIn, settings_add_ignored_window, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName")),
      command("remove_ignored_window", Mode::Sync, Gate::SignIn, settings_remove_ignored_window, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName")),
      command("set_window_chords", Mode::Sync, Gate::SignIn, settings_set_window_chords, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName"), arg<Bool>("enabled")),
      command("window_rule_title_words", Mode::Sync, Gate::None, settings::window_rule_title_words, arg<Str>("title")),
      command("set_window_empowered_mouse", Mode::Sync, Gate::SignIn, settings_set_window_empowered_mouse, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName"), arg<Bool>("enabled")),
      command("trigger_snippet_creation_from_selection", Mode::Thread, Gate::None, snippets::trigger_snippet_creation_from_selection),
      command("trigger_template_creation_from_page", Mode::Thread, Gate::SignIn, smart_complete::trigger_template_creation_from_page),
      command("expand_snippet", Mode::Thread, Gate::SignIn, smart_complete::expand_snippet, arg<Str>("snippetId"), arg<Str>("content"), arg<Usize>("charsToDelete")),
      command("get_matching_snippets", Mode::Sync, Gate::SignIn, smart_complete::get_matching_snippets, arg<Str>("input"), arg<Usize>("maxResults")),
      command("trigger_expansion", Mode::Thread, Gate::SignIn, smart_complete::trigger_expansion, arg<Str>("snippetId"), arg<Opt<Bool>>("selectionOnly")),
      command("import_snippets_json", Mode::Sync, Gate::SignIn, snippets::cmd_import_snippets_json, arg<PathText>("filePath")),
      command("import_snippets_beeftext", Mode::Sync, Gate::SignIn, snippets::cmd_import_snippets_beeftext, arg<PathText>("filePath")),
      command("import_snippets_csv", Mode::Sync, Gate::SignIn, snippets::cmd_import_snippets_csv, arg<PathText>("filePath")),
      command("bulk_set_snippets_disabled_by_tag", Mode::Sync, Gate::SignIn, snippets::bulk_set_snippets_disabled_by_tag, arg<Str>("tag"), arg<Bool>("disabled")),
      command("bulk_set_genius_disabled_by_tag", Mode::Sync, Gate::SignIn, genius::bulk_set_genius_disabled_by_tag, arg<Str>("tag"), arg<Bool>("disabled")),
      command("bulk_enable_only_snippets_with_tag", Mode::Sync, Gate::SignIn, snippets::bulk_enable_only_snippets_with_tag, arg<Str>("tag")),
      command("bulk_enable_only_genius_with_tag", Mode::Sync, Gate::SignIn, genius::bulk_enable_only_genius_with_tag, arg<Str>("tag")),
      command("bulk_enable_all_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_enable_all_snippets),
      command("bulk_enable_all_genius", Mode::Sync, Gate::SignIn, genius::bulk_enable_all_genius),
      command("bulk_delete_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_delete_snippets, arg<StrList>("ids")),
      command("bulk_restore_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_restore_snippets, arg<ReadWith<&snippets::snippet_list_from_json>>("snippets")),
      command("bulk_delete_genius", Mode::Sync, Gate::SignIn, genius::bulk_delete_genius, arg<StrList>("ids")),
      command("bulk_restore_genius", Mode::Sync, Gate::SignIn, genius::bulk_restore_genius, arg<ReadWith<&genius::genius_list_from_json>>("snippets")),
      command("bulk_add_tags_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_add_tags_snippets, arg<StrList>("ids"), arg<StrList>("tags")),
      command("bulk_add_tags_genius", Mode::Sync, Gate::SignIn, genius::bulk_add_tags_genius, arg<StrList>("ids"), arg<StrList>("tags")),
      command("bulk_remove_tags_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_remove_tags_snippets, arg<StrList>("ids"), arg<StrList>("tags")),
      command("bulk_remove_tags_genius", Mode::Sync, Gate::SignIn, genius::bulk_remove_tags_genius, arg<StrList>("ids"), arg<StrList>("tags")),
      command("bulk_toggle_disabled_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_toggle_disabled_snippets, arg<StrList>("ids")),
      command("bulk_toggle_disabled_genius", Mode::Sync, Gate::SignIn, genius::bulk_toggle_disabled_genius, arg<StrList>("ids")),
      command("get_storage_directory", Mode::Sync, Gate::SignIn, snippets::cmd_get_storage_directory),
      command("get_all_genius_snippets", Mode::Sync, Gate::SignIn, genius::cmd_get_all_genius_snippets),
      command("get_genius_snippet", Mode::Sync, Gate::SignIn, genius::cmd_get_genius_snippet, arg<Str>("id")),
      command("create_genius_snippet", Mode::Sync, Gate::SignIn, genius::cmd_create_genius_snippet, arg<ReadWith<&genius::genius_create_from_json>>("snippet")),
      command("update_genius_snippet", Mode::Sync, Gate::SignIn, genius::cmd_update_genius_snippet, arg<Str>("id"), arg<ReadWith<&genius::genius_update_from_json>>("snippet")),
      command("delete_genius_snippet", Mode::Sync, Gate::SignIn, genius::genius_delete, arg<Str>("id")),
      command("parse_genius_template", Mode::Sync, Gate::SignIn, genius::cmd_parse_genius_template, arg<Str>("template")),
      command("evaluate_calc_formula", Mode::Sync, Gate::SignIn, genius::cmd_evaluate_calc_formula, arg<Str>("formula"), arg<ReadWith<&genius::calc_variables_from_json>>("variables"), arg<ReadWith<&genius::decimals_from_json>>("decimals")),
      command("expand_genius_snippet", Mode::Thread, Gate::SignIn, genius::genius_expand, arg<Str>("snippetId"), arg<ValueList>("selections"), arg<Usize>("charsToDelete")),
      command("notify_genius_builder_closed", Mode::Thread, Gate::None, genius::genius_builder_closed),
      command("vault_get_status", Mode::Sync, Gate::None, vault::vault_get_status_reply),
      // Creating and unlocking derive the vault key with Argon2, long work that
      // stays off the event loop; the vault's config lock keeps two of them
      // from interleaving.
      command("vault_create", Mode::Async, Gate::SignIn, vault::vault_create, arg<Str>("password"), arg<Opt<Bool>>("force")),
      command("vault_unlock", Mode::Async, Gate::SignIn, vault::vault_unlock, arg<Str>("password")),
      command("vault_lock", Mode::Sync, Gate::SignIn, vault::vault_lock),
      command("vault_reset", Mode::Sync, Gate::SignIn, vault::vault_reset),
      command("vault_get_all_entries", Mode::Sync, Gate::SignIn, vault::vault_get_all_entries),
      command("vault_create_entry", Mode::Sync, Gate::SignIn, vault::vault_create_entry, arg<ReadWith<&vault::vault_entry_create_from_json>>("entry")),
      command("vault_update_entry", Mode::Sync, Gate::SignIn, vault::vault_update_entry, arg<Str>("id"), arg<ReadWith<&vault::vault_entry_update_from_json>>("update")),
      command("vault_delete_entry", Mode::Sync, Gate::SignIn, vault::vault_delete_entry, arg<Str>("id")),
      command("vault_yubikey_detect", Mode::Sync, Gate::None, [] { return yk::cmd_yubikey_detect(usb()); }),
      command("vault_yubikey_enroll", Mode::Async, Gate::SignIn, [](std::string label, yk::AuthProof auth, std::optional<uint32_t> replace) { return yk::cmd_yubikey_enroll(keys(), label, auth, replace); }, arg<Str>("label"), arg<AuthArg>("auth"), arg<Opt<U32>>("replaceSerial")),
      command("vault_yubikey_remove_wrap", Mode::Async, Gate::SignIn, [](std::string label, yk::AuthProof auth) { return yk::cmd_yubikey_remove_wrap(keys(), label, auth); }, arg<Str>("label"), arg<AuthArg>("auth")),
      command("vault_piv_enroll", Mode::Async, Gate::SignIn, [](std::string label, yk::AuthProof auth) { return yk::cmd_piv_enroll(keys(), label, auth); }, arg<Str>("label"), arg<AuthArg>("auth")),
      command("vault_piv_remove_wrap", Mode::Async, Gate::SignIn, [](std::string label, yk::AuthProof auth) { return yk::cmd_piv_remove_wrap(keys(), label, auth); }, arg<Str>("label"), arg<AuthArg>("auth")),
      command("vault_yubikey_migrate_from_password", Mode::Async, Gate::SignIn, [](std::string label, yk::AuthProof auth, std::optional<bool> piv) { return password_wiped(auth.password, [&] { return vault::cmd_vault_yubikey_migrate_from_password(keys(), label, auth, piv); }); }, arg<Str>("label"), arg<AuthArg>("auth"), arg<Opt<Bool>>("piv")),
      command("vault_yubikey_list_wraps", Mode::Sync, Gate::SignIn, yk::cmd_yubikey_list_wraps),
      command("vault_yubikey_can_remove", Mode::Sync, Gate::SignIn, yk::cmd_yubikey_can_remove, arg<Str>("label")),
      command("vault_yubikey_authorize_via_tap", Mode::Async, Gate::SignIn, [] { return yk::cmd_yubikey_authorize_via_tap(keys()); }),
      command("vault_yubikey_start_unlock_challenge", Mode::Sync, Gate::SignIn, [] { return vault::cmd_yubikey_start_unlock_challenge(keys()); }),
      command("vault_yubikey_set_enroll_swap", Mode::Sync, Gate::SignIn, yk::cmd_yubikey_set_enroll_swap, arg<Bool>("active")),
      command("vault_unlock_twofa", Mode::Async, Gate::SignIn, [](std::string password) { return password_wiped(password, [&] { return vault::cmd_vault_unlock_twofa(keys(), password); }); }, arg<Str>("password")),
      command("vault_twofa_enable", Mode::Async, Gate::SignIn, [](std::string password) { return password_wiped(password, [&] { return vault::cmd_vault_twofa_enable(keys(), password); }); }, arg<Str>("password")),
      command("vault_twofa_disable", Mode::Async, Gate::SignIn, [](std::string password) { return password_wiped(password, [&] { return vault::cmd_vault_twofa_disable(keys(), password); }); }, arg<Str>("password")),
      command("vault_retire_hmac_wraps", Mode::Async, Gate::SignIn, [](yk::AuthProof auth) { return password_wiped(auth.password, [&] { return vault::cmd_vault_retire_hmac_wraps(keys(), auth); }); }, arg<AuthArg>("auth")),
      command("vault_yubikey_detect_all", Mode::Sync, Gate::None, [] { return yk::cmd_yubikey_detect_all(usb()); }),
      command("vault_recover_locked_notes", Mode::Async, Gate::SignIn, [](std::optional<std::string> password) { std::string none; return password_wiped(password ? *password : none, [&] { return vault::cmd_vault_recover_locked_notes(keys(), password); }); }, arg<Opt<Str>>("password")),
      command("vault_rotate_content_key", Mode::Async, Gate::SignIn, vault::cmd_vault_rotate_content_key),
      command("userfiles_get_status", Mode::Sync, Gate::None, auth::userfiles_get_status),
      command("userfiles_hide", Mode::Sync, Gate::SignIn, auth::userfiles_hide),
      command("userfiles_unhide", Mode::Sync, Gate::SignIn, auth::userfiles_unhide),
      command("userfiles_open_in_explorer", Mode::Sync, Gate::SignIn, auth::userfiles_open_in_explorer),
      command("userfiles_ensure_dir", Mode::Sync, Gate::SignIn, auth::userfiles_ensure_dir),
      command("quick_launch_app", Mode::Sync, Gate::SignIn, quicklaunch::quick_launch_app),
      command("get_all_unprotected_passwords", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_get_all_unprotected_passwords),
      command("create_unprotected_password", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_create_unprotected_password, arg<ReadWith<&unprotected_passwords::unprotected_password_create_from_json>>("data")),
      command("update_unprotected_password", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_update_unprotected_password, arg<Str>("id"), arg<ReadWith<&unprotected_passwords::unprotected_password_update_from_json>>("data")),
      command("delete_unprotected_password", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_delete_unprotected_password, arg<Str>("id")),
      command("bulk_delete_unprotected_passwords", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_bulk_delete_unprotected_passwords, arg<StrList>("ids")),
      command("bulk_add_tags_unprotected_passwords", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_bulk_add_tags_unprotected_passwords, arg<StrList>("ids"), arg<StrList>("tags")),
      command("bulk_remove_tags_unprotected_passwords", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_bulk_remove_tags_unprotected_passwords, arg<StrList>("ids"), arg<StrList>("tags")),
      command("bulk_toggle_disabled_unprotected_passwords", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_bulk_toggle_disabled_unprotected_passwords, arg<StrList>("ids")),
      command("bulk_restore_unprotected_passwords", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_bulk_restore_unprotected_passwords, arg<ReadWith<&unprotected_passwords::unprotected_password_list_from_json>>("passwords")),
      command("auth_login", Mode::Async, Gate::None, auth::auth_login, arg<Str>("email"), arg<Str>("password"), arg<Opt<Bool>>("force")),
      command("auth_check", Mode::Sync, Gate::None, auth::auth_check),
      command("auth_logout", Mode::Async, Gate::None, auth::auth_logout),
      command("auth_verify", Mode::Async, Gate::None, auth::auth_verify),
      command("auth_list_sessions", Mode::Async, Gate::None, auth::auth_list_sessions),
      command("auth_clear_other_sessions", Mode::Async, Gate::None, auth::auth_clear_other_sessions),
      command("usb_login_list_drives", Mode::Sync, Gate::SignIn, usb_login::usb_login_list_drives),
      command("usb_login_enroll", Mode::Async, Gate::SignIn, usb_login::usb_login_enroll, arg<Str>("driveLetter"), arg<Str>("label")),
      command("usb_login_list_keys", Mode::Async, Gate::SignIn, usb_login::usb_login_list_keys),
      command("usb_login_revoke", Mode::Async, Gate::SignIn, usb_login::usb_login_revoke, arg<Str>("keyId")),
      command("usb_login_unenroll_local", Mode::Sync, Gate::SignIn, usb_login::usb_login_unenroll_local, arg<Str>("driveLetter")),
      command("usb_login_confirm_switch", Mode::Thread, Gate::None, usb_login::usb_login_confirm_switch),
      command("usb_login_dismiss_switch", Mode::Sync, Gate::None, usb_login::usb_login_dismiss_switch),
      command("usb_login_retry_switch", Mode::Thread, Gate::None, usb_login::usb_login_retry_switch),
      command("usb_login_cancel_swap", Mode::Sync, Gate::None, usb_login::usb_login_cancel_swap),
      command("auth_init", Mode::Async, Gate::None, auth::auth_init),
      command("auth_request_password_reset", Mode::Async, Gate::None, auth::auth_request_password_reset, arg<Str>("email")),
      command("auth_get_account", Mode::Async, Gate::SignIn, auth::auth_get_account),
      command("auth_change_password", Mode::Async, Gate::SignIn, auth::auth_change_password, arg<Str>("currentPassword"), arg<Str>("newPassword")),
      command("auth_set_password", Mode::Async, Gate::SignIn, auth::auth_set_password, arg<Str>("newPassword")),
      command("auth_unlink_identity", Mode::Async, Gate::SignIn, auth::auth_unlink_identity, arg<Str>("provider")),
      command("auth_oauth_start", Mode::Async, Gate::None, auth::auth_oauth_start, arg<Str>("provider")),
      command("auth_oauth_cancel", Mode::Sync, Gate::None, auth::auth_oauth_cancel),
      command("sync_now", Mode::Async, Gate::SignIn, sync::sync_now),
      command("sync_get_status", Mode::Async, Gate::None, sync::sync_get_status),
      command("sync_set_enabled", Mode::Async, Gate::SignIn, sync::sync_set_enabled, arg<Bool>("enabled")),
      command("sync_set_interval", Mode::Async, Gate::SignIn, sync::sync_set_interval, arg<U64>("seconds")),
      command("backup_list_snapshots", Mode::Async, Gate::SignIn, sync::backup_list_snapshots),
      command("backup_run_snapshot_now", Mode::Async, Gate::SignIn, sync::backup_run_snapshot_now),
      command("backup_restore", Mode::Async, Gate::SignIn, sync::backup_restore, arg<PathText>("folder"), arg<PathList>("files"), arg<Str>("mode")),
      command("get_all_templates", Mode::Sync, Gate::SignIn, templates::cmd_get_all_templates),
      command("get_template", Mode::Sync, Gate::SignIn, templates::cmd_get_template, arg<Str>("id")),
      command("create_template", Mode::Sync, Gate::SignIn, templates::cmd_create_template, arg<ReadWith<&templates::template_create_from_json>>("template")),
      command("update_template", Mode::Sync, Gate::SignIn, templates::cmd_update_template, arg<Str>("id"), arg<ReadWith<&templates::template_update_from_json>>("template")),
      command("delete_template", Mode::Sync, Gate::SignIn, templates::template_delete, arg<Str>("id")),
      command("didivovuv_hotswaps_get_all", Mode::Sync, Gate::SignIn, didivovuv_hotswaps::cmd_hotswaps_get_all),
      command("didivovuv_hotswaps_create", Mode::Sync, Gate::SignIn, didivovuv_hotswaps::cmd_hotswaps_create, arg<ReadWith<&didivovuv_hotswaps::hotswap_input_from_json>>("hotswap")),
      command("didivovuv_hotswaps_update", Mode::Sync, Gate::SignIn, didivovuv_hotswaps::cmd_hotswaps_update, arg<Str>("id"), arg<ReadWith<&didivovuv_hotswaps::hotswap_update_from_json>>("hotswap")),
      command("didivovuv_hotswaps_delete", Mode::Sync, Gate::SignIn, didivovuv_hotswaps::cmd_hotswaps_delete, arg<Str>("id")),
      command("didivovuv_hotswaps_add_swap", Mode::Sync, Gate::SignIn, didivovuv_hotswaps::cmd_hotswaps_add_swap, arg<Str>("id"), arg<Str>("replacement"), arg<Opt<Str>>("scope")),
      command("didivovuv_hotswaps_preview", Mode::Sync, Gate::SignIn, didivovuv_hotswaps::cmd_hotswaps_preview, arg<ReadWith<&didivovuv_hotswaps::hotswap_input_from_json>>("hotswap"), arg<Str>("sample")),
      command("madness_sequence_preview", Mode::Sync, Gate::SignIn, madness::cmd_madness_sequence_preview, arg<ReadWith<&settings::madness_seq_keys_from_json>>("keys")),
      command("mouse_gestures_get_all", Mode::Sync, Gate::SignIn, mouse_gestures::cmd_mouse_gestures_get_all),
      command("mouse_gestures_create", Mode::Sync, Gate::SignIn, mouse_gestures::cmd_mouse_gestures_create, arg<ReadWith<&mouse_gestures::gesture_input_from_json>>("gesture")),
      command("mouse_gestures_update", Mode::Sync, Gate::SignIn, mouse_gestures::cmd_mouse_gestures_update, arg<Str>("id"), arg<ReadWith<&mouse_gestures::gesture_update_from_json>>("gesture")),
      command("mouse_gestures_delete", Mode::Sync, Gate::SignIn, mouse_gestures::cmd_mouse_gestures_delete, arg<Str>("id")),
      command("mouse_gestures_quantize", Mode::Sync, Gate::SignIn, mouse_gestures::cmd_mouse_gestures_quantize, arg<ReadWith<&mouse_gestures::gesture_points_from_json>>("points"), arg<Opt<core::json_kinds::F64>>("minSegmentPx")),
      command("mouse_menu_get_config", Mode::Sync, Gate::SignIn, mouse_menu::cmd_mouse_menu_get_config),
      command("mouse_menu_save_config", Mode::Sync, Gate::SignIn, mouse_menu::cmd_mouse_menu_save_config, arg<ReadWith<&mouse_menu::menu_items_from_json>>("items")),
      command("mouse_menu_add_item", Mode::Sync, Gate::SignIn, mouse_menu::cmd_mouse_menu_add_item, arg<Str>("snippetId"), arg<Opt<Str>>("label")),
      command("mouse_menu_remove_item", Mode::Sync, Gate::SignIn, mouse_menu::cmd_mouse_menu_remove_item, arg<Str>("id")),
      command("mouse_menu_reorder", Mode::Sync, Gate::SignIn, mouse_menu::cmd_mouse_menu_reorder, arg<StrList>("itemIds")),
      command("trigger_hotswap_expansion", Mode::Thread, Gate::SignIn, smart_complete::trigger_hotswap_expansion, arg<Str>("content"), arg<Str>("scope")),
      command("zcrypt_status", Mode::Sync, Gate::None, [] { return core::JsonText{unprotected_passwords::zcrypt_status_json()}; }),
      command("zcrypt_retry", Mode::Sync, Gate::SignIn, unprotected_passwords::zcrypt_start_key_tasks),
      command("tether_status", Mode::Sync, Gate::SignIn, tether::tether_status_command),
      command("tether_refresh", Mode::Async, Gate::SignIn, tether::tether_refresh_command),
      command("tether_pair_decide", Mode::Sync, Gate::SignIn, tether::tether_pair_decide_command, arg<Str>("deviceFingerprint"), arg<ReadWith<&tether::pair_answer_from_json>>("answer")),
      command("tether_prompt_get", Mode::Sync, Gate::SignIn, tether::tether_prompt_get_command),
      command("tether_pick", Mode::Sync, Gate::SignIn, tether::tether_pick_command, arg<Opt<Str>>("deviceFingerprint")),
      command("tether_receive_folder", Mode::Sync, Gate::SignIn, tether::tether_receive_folder_command),
      command("tether_open_receive_folder", Mode::Sync, Gate::SignIn, tether::tether_open_receive_folder_command),
      command("unprotected_passwords_export", Mode::Sync, Gate::SignIn, unprotected_passwords::cmd_unprotected_passwords_export, arg<PathText>("destDir"), arg<Bool>("csv")),
      command("references_list", Mode::Sync, Gate::SignIn, references::cmd_references_list),
      command("references_get", Mode::Sync, Gate::SignIn, references::cmd_references_get, arg<Str>("id")),
      command("references_ingest", Mode::Thread, Gate::SignIn, references::cmd_references_ingest, arg<PathList>("paths")),
      command("references_retry_ingest", Mode::Thread, Gate::SignIn, references::cmd_references_retry_ingest, arg<PathText>("sourcePath")),
      command("references_drop_begin", Mode::Sync, Gate::SignIn, references::cmd_references_drop_begin, arg<Str>("name"), arg<U64>("size")),
      command("references_drop_chunk", Mode::Thread, Gate::SignIn, references::cmd_references_drop_chunk, arg<Str>("token"), arg<U64>("offset"), arg<Str>("dataB64")),
      command("references_drop_ingest", Mode::Thread, Gate::SignIn, references::cmd_references_drop_ingest, arg<StrList>("tokens")),
      command("references_update", Mode::Sync, Gate::SignIn, references::cmd_references_update, arg<Str>("id"), arg<ReadWith<&references::paper_update_from_json>>("update")),
      command("references_delete", Mode::Sync, Gate::SignIn, references::cmd_references_delete, arg<Str>("id")),
      command("references_refresh_crossref", Mode::Sync, Gate::SignIn, references::cmd_references_refresh_crossref, arg<Str>("id")),
      command("references_rescan", Mode::Sync, Gate::SignIn, references::cmd_references_rescan, arg<Str>("id")),
      command("references_reprobe_pdfium", Mode::Sync, Gate::SignIn, references::references_reprobe_pdfium),
      command("references_reenrich_all", Mode::Thread, Gate::SignIn, references::cmd_references_reenrich_all),
      command("references_reenrich_force_all", Mode::Thread, Gate::SignIn, references::cmd_references_reenrich_force_all),
      command("references_search", Mode::Sync, Gate::SignIn, references::cmd_references_search, arg<Str>("query"), arg<Bool>("fullText"), arg<Opt<Usize>>("limit")),
      command("references_folder_list", Mode::Sync, Gate::SignIn, references::cmd_references_folder_list),
      command("references_folder_create", Mode::Sync, Gate::SignIn, references::cmd_references_folder_create, arg<ReadWith<&references::reference_folder_create_from_json>>("folder")),
      command("references_folder_update", Mode::Sync, Gate::SignIn, references::cmd_references_folder_update, arg<Str>("id"), arg<ReadWith<&references::reference_folder_update_from_json>>("folder")),
      command("references_folder_delete", Mode::Sync, Gate::SignIn, references::cmd_references_folder_delete, arg<Str>("id")),
      command("references_tags", Mode::Sync, Gate::SignIn, references::cmd_references_tags),
      command("references_citation", Mode::Sync, Gate::SignIn, references::cmd_references_citation, arg<Str>("id"), arg<Str>("style")),
      command("references_citations_batch", Mode::Sync, Gate::SignIn, references::cmd_references_citations_batch, arg<StrList>("ids"), arg<Str>("style")),
      command("references_open_pdf", Mode::Sync, Gate::SignIn, references::cmd_references_open_pdf, arg<Str>("id")),
      command("references_thumbnail", Mode::Async, Gate::SignIn, references::cmd_references_thumbnail, arg<Str>("id")),
      command("media_get_storage_info", Mode::Sync, Gate::SignIn, media_storage::cmd_media_get_storage_info),
      command("media_test_storage_path", Mode::Sync, Gate::SignIn, media_storage::cmd_media_test_storage_path, arg<PathText>("path")),
      command("media_clear_storage_path", Mode::Sync, Gate::SignIn, media_storage::media_clear_storage_path),
      command("media_migrate_storage", Mode::Thread, Gate::SignIn, media_storage::cmd_media_migrate_storage, arg<PathText>("targetPath"), arg<Bool>("deleteOriginals")),
      command("capture_clipboard", Mode::Sync, Gate::SignIn, templates::cmd_capture_clipboard),
      command("get_proxy_config", Mode::Sync, Gate::None, net::get_proxy_config),
      command("set_proxy_config", Mode::Sync, Gate::None, net::set_proxy_config, arg<ReadWith<&net::proxy_config_from_json>>("config")),
      command("get_app_info", Mode::Sync, Gate::None, get_app_info),
      command("check_update_with_proxy", Mode::Async, Gate::None, net::check_update_with_proxy_reply),
      command("ocr_models_available", Mode::Sync, Gate::None, ocr::ocr_models_available),
      command("ocr_capture_region", Mode::Async, Gate::None, ocr::ocr_capture_region_reply, arg<ReadWith<&ocr::capture_region_from_json>>("region"), arg<Opt<Bool>>("empowered")),
      command("ocr_capture_cancel", Mode::Sync, Gate::None, ocr::ocr_capture_cancel),
      command("empowered_ocr_available", Mode::Sync, Gate::None, ocr::empowered_ocr_available),
      command("empowered_ocr_warm", Mode::Thread, Gate::None, ocr::empowered_ocr_warm),
      command("prettify_available", Mode::Sync, Gate::None, prettify::prettify_available),
      command("prettify_status", Mode::Sync, Gate::None, prettify::prettify_status),
      command("prettify_catalog", Mode::Async, Gate::None, prettify::prettify_catalog_reply),
      command("prettify_add_region", Mode::Thread, Gate::SignIn, prettify::prettify_add_region, arg<I32>("x"), arg<I32>("y"), arg<U32>("width"), arg<U32>("height")),
      command("prettify_hold_rect", Mode::Sync, Gate::None, prettify::prettify_hold_rect, arg<I32>("x"), arg<I32>("y"), arg<U32>("width"), arg<U32>("height")),
      command("prettify_hold_ack", Mode::Sync, Gate::None, prettify::prettify_hold_ack, arg<U64>("gen")),
      command("prettify_capture_hold", Mode::Sync, Gate::None, prettify::prettify_capture_hold),
      command("prettify_boxes_list", Mode::Sync, Gate::SignIn, prettify::prettify_boxes_list),
      command("prettify_box_clear", Mode::Sync, Gate::SignIn, prettify::prettify_box_clear, arg<Str>("exe"), arg<Str>("class")),
      command("prettify_capture_cancel", Mode::Sync, Gate::None, prettify::prettify_capture_cancel),
      command("prettify_capture_active", Mode::Sync, Gate::None, prettify::prettify_capture_active),
      command("prettify_trigger_capture", Mode::Thread, Gate::None, prettify::prettify_trigger_capture),
      command("prettify_clear", Mode::Sync, Gate::None, prettify::prettify_clear),
      command("get_time_saved_stats", Mode::Sync, Gate::None, typing_feedback::get_time_saved_stats),
      command("parse_text", Mode::Sync, Gate::SignIn, parser::cmd_parse_text, arg<Str>("input"), arg<Str>("rule")),
      command("parse_text_with_parsers", Mode::Sync, Gate::SignIn, parser::cmd_parse_text_with_parsers, arg<Str>("input"), arg<StrList>("parsers")),
      command("get_selected_text_for_parsing", Mode::Async, Gate::SignIn, parser::cmd_get_selected_text_for_parsing),
      command("replace_text_after_parsing", Mode::Async, Gate::SignIn, parser::cmd_replace_text_after_parsing, arg<Str>("newText")),
      command("list_report_templates", Mode::Sync, Gate::None, parser::cmd_list_report_templates),
      command("apply_report_template", Mode::Sync, Gate::SignIn, parser::cmd_apply_report_template, arg<Str>("input"), arg<Str>("templateSnippet")),
      command("get_report_template", Mode::Sync, Gate::SignIn, parser::cmd_get_report_template, arg<Str>("snippet")),
      command("save_report_template", Mode::Sync, Gate::SignIn, parser::cmd_save_report_template, arg<ReadWith<&parser::report_template_read>>("template")),
      command("share_create_request", Mode::Async, Gate::SignIn, sharing::share_create_request, arg<Str>("recipientEmail"), arg<StrList>("snippetIds"), arg<StrList>("geniusIds"), arg<StrList>("templateIds"), arg<Opt<Str>>("message")),
      command("share_list_pending", Mode::Async, Gate::SignIn, sharing::share_list_pending),
      command("share_get_preview", Mode::Async, Gate::SignIn, sharing::share_get_preview, arg<Str>("shareId")),
      command("share_accept", Mode::Async, Gate::SignIn, sharing::share_accept, arg<Str>("shareId")),
      command("share_decline", Mode::Async, Gate::SignIn, sharing::share_decline, arg<Str>("shareId")),
      command("monitor_is_ssh_machine", Mode::Sync, Gate::SignIn, monitor::monitor_is_ssh_machine),
      command("monitor_get_ssh_config", Mode::Sync, Gate::SignIn, monitor::monitor_get_ssh_config),
      command("monitor_update_ssh_config", Mode::Sync, Gate::SignIn, monitor::monitor_update_ssh_config, arg<Bool>("enabled"), arg<Str>("host"), arg<U16>("port"), arg<Str>("user")),
      command("monitor_test_ssh", Mode::Async, Gate::SignIn, monitor::monitor_test_ssh, arg<Str>("host"), arg<U16>("port"), arg<Str>("user")),
      command("monitor_enumerate_remote", Mode::Async, Gate::SignIn, monitor::monitor_enumerate_remote_reply, arg<Str>("host"), arg<U16>("port"), arg<Str>("user")),
      command("monitor_ssh_check_key", Mode::Sync, Gate::SignIn, monitor::monitor_ssh_check_key),
      command("monitor_ssh_setup_keys", Mode::Async, Gate::SignIn, monitor::monitor_ssh_setup_keys, arg<Str>("host"), arg<U16>("port"), arg<Str>("user")),
      command("monitor_install_remote_tools", Mode::Async, Gate::SignIn, monitor::monitor_install_remote_tools, arg<Str>("host"), arg<U16>("port"), arg<Str>("user")),
      command("trigger_image_paster", Mode::Thread, Gate::None, image_paster::trigger_image_paster),
      command("set_image_paster_result", Mode::Sync, Gate::None, image_paster::set_image_paster_result, arg<Opt<Str>>("text"), arg<Opt<Str>>("reason")),
      command("is_image_paster_active", Mode::Sync, Gate::None, image_paster::is_image_paster_active),
      command("cancel_image_paster", Mode::Sync, Gate::None, image_paster::cancel_image_paster),
      command("trigger_holy_parser", Mode::Sync, Gate::None, parser::cmd_trigger_holy_parser),
      command("cancel_holy_parser", Mode::Sync, Gate::None, parser::cmd_cancel_holy_parser),
      command("is_holy_parser_active", Mode::Sync, Gate::None, parser::cmd_is_holy_parser_active),
      command("show_holy_parser_picker", Mode::Sync, Gate::None, parser::cmd_show_holy_parser_picker),
      command("trigger_holy_parser_with_template", Mode::Sync, Gate::None, parser::cmd_trigger_holy_parser_with_template, arg<Opt<Str>>("template")),
      command("get_snippets_for_picker", Mode::Sync, Gate::SignIn, snippets::cmd_get_snippets_for_picker),
      command("madness_status", Mode::Sync, Gate::None, madness::cmd_madness_status),
      command("madness_force_exit", Mode::Sync, Gate::SignIn, madness::cmd_madness_force_exit),
      command("get_device_name", Mode::Sync, Gate::None, auth::device_name_compute),
      command("remember_get_screenshot", Mode::Sync, Gate::None, remember::remember_get_screenshot),
      command("remember_has_screenshot", Mode::Sync, Gate::None, remember::remember_has_screenshot),
      command("remember_clear", Mode::Sync, Gate::None, remember::remember_clear),
      command("set_modifier_overlay_enabled", Mode::Sync, Gate::None, modifier_overlay::set_modifier_overlay_enabled, arg<Bool>("enabled")),
      command("get_installed_keyboard_layouts", Mode::Sync, Gate::None, layout_enforcer::get_installed_keyboard_layouts),
      command("get_current_keyboard_layout", Mode::Sync, Gate::None, layout_enforcer::get_current_keyboard_layout),
      command("open_data_folder", Mode::Sync, Gate::None, open_data_folder, arg<PathText>("path")),
      command("open_dictation_scratchpad", Mode::Sync, Gate::None, open_dictation_scratchpad),
      command("close_dictation_scratchpad", Mode::Sync, Gate::None, dictation_window_noop),
      command("get_dictation_scratchpad_text", Mode::Sync, Gate::None, dictation_value_none),
      command("set_dictation_scratchpad_text", Mode::Sync, Gate::None, dictation_set_text_noop, arg<Str>("text")),
      command("is_dictation_scratchpad_open", Mode::Sync, Gate::None, dictation_status_false),
      command("set_dictation_scratchpad_always_on_top", Mode::Sync, Gate::None, dictation_set_flag_noop, arg<Bool>("enabled")),
      command("is_dictation_scratchpad_always_on_top", Mode::Sync, Gate::None, dictation_status_false),
      command("open_dictator_proxy", Mode::Sync, Gate::None, open_dictator_proxy),
      command("close_dictator_proxy", Mode::Sync, Gate::None, dictation_window_noop),
      command("is_dictator_proxy_open", Mode::Sync, Gate::None, dictation_status_false),
      command("is_dictator_proxy_active", Mode::Sync, Gate::None, dictation_status_false),
      command("dictator_proxy_recapture_target", Mode::Sync, Gate::None, dictator_proxy_recapture_target),
      command("dictator_proxy_get_target_info", Mode::Sync, Gate::None, dictation_value_none),
      command("dictator_proxy_clear_text", Mode::Sync, Gate::None, dictation_window_noop),
      command("start_dragon_keepalive", Mode::Thread, Gate::None, dictation::start_dragon_keepalive),
      command("stop_dragon_keepalive", Mode::Sync, Gate::None, dictation::stop_dragon_keepalive),
      command("is_dragon_keepalive_active", Mode::Sync, Gate::None, dictation::is_dragon_keepalive_active),
      command("dictation_anchor_list_windows", Mode::Sync, Gate::None, dictation::dictation_anchor_list_windows),
      command("dictation_anchor_set", Mode::Sync, Gate::None, dictation::dictation_anchor_set, arg<I64>("hwndId")),
      command("dictation_anchor_clear", Mode::Sync, Gate::None, dictation::dictation_anchor_clear),
      command("dictation_anchor_status", Mode::Sync, Gate::None, dictation::dictation_anchor_status),
      command("monitor_enumerate", Mode::Sync, Gate::SignIn, monitor::monitor_enumerate),
      command("monitor_get_all_profiles", Mode::Sync, Gate::SignIn, monitor::monitor_get_all_profiles),
      command("monitor_create_profile", Mode::Sync, Gate::SignIn, monitor::monitor_create_profile, arg<Str>("name"), arg<MonitorStates>("monitors"), arg<Opt<Str>>("sshOnApply"), arg<Opt<Str>>("sshOnRevert"), arg<Opt<RemoteStates>>("sshRemoteStates")),
      command("monitor_update_profile", Mode::Sync, Gate::SignIn, monitor::monitor_update_profile, arg<Str>("id"), arg<Opt<Str>>("name"), arg<Opt<MonitorStates>>("monitors"), arg<Opt<Bool>>("showInRadial"), arg<Patch<Str>>("sshOnApply"), arg<Patch<Str>>("sshOnRevert"), arg<Patch<RemoteStates>>("sshRemoteStates")),
      command("monitor_delete_profile", Mode::Sync, Gate::SignIn, monitor::monitor_delete_profile, arg<Str>("id")),
      command("monitor_apply_profile", Mode::Sync, Gate::SignIn, monitor::monitor_apply_profile, arg<Str>("id")),
      command("monitor_confirm_apply", Mode::Sync, Gate::SignIn, monitor::monitor_confirm_apply),
      command("monitor_cycle_profile", Mode::Sync, Gate::SignIn, monitor::monitor_cycle_profile),
      command("monitor_restore_all", Mode::Sync, Gate::SignIn, monitor::monitor_restore_all),
      command("workspace_get_all_profiles", Mode::Sync, Gate::SignIn, workspace::workspace_get_all_profiles),
      command("workspace_create_profile", Mode::Sync, Gate::SignIn, workspace::workspace_create_profile, arg<Str>("name"), arg<MonitorGrids>("monitorGrids"), arg<AppProfiles>("appProfiles")),
      command("workspace_update_profile", Mode::Sync, Gate::SignIn, workspace::workspace_update_profile, arg<Str>("id"), arg<Opt<Str>>("name"), arg<Opt<MonitorGrids>>("monitorGrids"), arg<Opt<AppProfiles>>("appProfiles"), arg<Opt<Str>>("activeAppProfileId"), arg<Opt<Bool>>("showInRadial")),
      command("workspace_delete_profile", Mode::Sync, Gate::SignIn, workspace::workspace_delete_profile, arg<Str>("id")),
      command("workspace_apply_profile", Mode::Sync, Gate::SignIn, workspace::workspace_apply_profile, arg<Str>("id")),
      command("workspace_cycle_profile", Mode::Sync, Gate::SignIn, workspace::workspace_cycle_profile),
      command("workspace_enumerate_windows", Mode::Sync, Gate::SignIn, workspace::workspace_enumerate_windows),
      command("workspace_enumerate_monitors", Mode::Sync, Gate::SignIn, workspace::workspace_enumerate_monitors),
      command("window_picker_list_running_exes", Mode::Sync, Gate::SignIn, window_picker::window_picker_list_running_exes),
      command("selfish_mode_toggle", Mode::Sync, Gate::SignIn, global_shortcuts::selfish_mode_toggle_command),
      command("selfish_mode_status", Mode::Sync, Gate::None, global_shortcuts::selfish_mode_status),
      command("madness_uia_spike", Mode::Thread, Gate::SignIn, ocr::madness_uia_spike, arg<Opt<U64>>("delayMs"), arg<Opt<U64>>("timeoutMs")),
      command("madness_ocr_spike", Mode::Thread, Gate::SignIn, ocr::madness_ocr_spike, arg<Opt<U64>>("delayMs"), arg<Opt<U64>>("timeoutMs")),
      command("caret_blink_spike", Mode::Thread, Gate::SignIn, caret_blink_spike, arg<Opt<U64>>("delayMs"), arg<Opt<U32>>("frameCount")),
      command("caret_typing_spike", Mode::Thread, Gate::SignIn, caret_typing_spike, arg<Opt<U64>>("durationMs"), arg<Opt<U64>>("intervalMs")),
      command("caret_lab_probe", Mode::Thread, Gate::SignIn, caret_lab_probe, arg<Opt<I32>>("cellDev"), arg<Opt<I32>>("gapDev"), arg<Opt<U32>>("bpc"), arg<Opt<Str>>("text")),
      command("field_detect_debug_run", Mode::Sync, Gate::SignIn, field_detect_debug_run, arg<Opt<U64>>("delayMs"), arg<Opt<Bool>>("read")),
      command("grammarify_debug_run", Mode::Sync, Gate::SignIn, prettify::grammarify_debug_run, arg<Opt<U64>>("delayMs")),
      command("chains_get_all", Mode::Sync, Gate::SignIn, chains::chains_get_all),
      command("chain_upsert", Mode::Sync, Gate::SignIn, chains::chain_upsert, arg<ReadWith<&chains::chain_read>>("chain")),
      command("chain_delete", Mode::Sync, Gate::SignIn, chains::chain_delete, arg<Str>("id")),
      command("chain_run", Mode::Sync, Gate::SignIn, chains::chain_run, arg<Str>("id")),
      command("chain_abort", Mode::Sync, Gate::SignIn, chains::chain_abort),
      command("autorun_get_state", Mode::Sync, Gate::SignIn, autorun::autorun_get_state),
      command("autorun_upsert_sequence", Mode::Sync, Gate::SignIn, autorun::autorun_upsert_sequence, arg<ReadWith<&autorun::autorun_sequence_read>>("sequence")),
      command("autorun_delete_sequence", Mode::Sync, Gate::SignIn, autorun::autorun_delete_sequence, arg<Str>("id")),
      command("autorun_set_device_assignment", Mode::Sync, Gate::SignIn, autorun::autorun_set_device_assignment, arg<Str>("sequenceId")),
      command("autorun_clear_device_assignment", Mode::Sync, Gate::SignIn, autorun::autorun_clear_device_assignment, arg<Str>("deviceId")),
      command("autorun_run_now", Mode::Sync, Gate::SignIn, autorun::autorun_run_now, arg<Opt<Str>>("sequenceId")),
      command("autorun_close_now", Mode::Sync, Gate::SignIn, autorun::autorun_close_now),
      command("autorun_quicklaunch_apps", Mode::Sync, Gate::SignIn, autorun::autorun_quicklaunch_apps),
      command("quicklaunch_get_all_apps", Mode::Sync, Gate::SignIn, quicklaunch::quicklaunch_get_all_apps),
      command("quicklaunch_create_app", Mode::Sync, Gate::SignIn, quicklaunch::quicklaunch_create_app, arg<Str>("name"), arg<PathText>("exePath"), arg<Opt<Str>>("args"), arg<Opt<Bool>>("autologinEnabled"), arg<Opt<LoginSteps>>("autologinSteps"), arg<Opt<Str>>("matchQuery")),
      command("quicklaunch_update_app", Mode::Sync, Gate::SignIn, quicklaunch::quicklaunch_update_app, arg<Str>("id"), arg<Opt<Str>>("name"), arg<Opt<PathText>>("exePath"), arg<Opt<Str>>("args"), arg<Opt<Bool>>("autologinEnabled"), arg<Opt<LoginSteps>>("autologinSteps"), arg<Opt<Bool>>("showInRadial"), arg<Opt<Str>>("matchQuery")),
      command("quicklaunch_delete_app", Mode::Sync, Gate::SignIn, quicklaunch::quicklaunch_delete_app, arg<Str>("id")),
      command("quicklaunch_launch_app", Mode::Thread, Gate::SignIn, quicklaunch::quicklaunch_launch_app, arg<Str>("id")),
      command("quicklaunch_resolve_preview", Mode::Sync, Gate::SignIn, quicklaunch::quicklaunch_resolve_preview, arg<Str>("query")),
      command("focus_get_all_profiles", Mode::Sync, Gate::SignIn, focus::focus_get_all_profiles),
      command("focus_create_profile", Mode::Sync, Gate::SignIn, focus::focus_create_profile, arg<Str>("name"), arg<StrList>("blockedApps"), arg<StrList>("blockedWebsites")),
      command("focus_update_profile", Mode::Sync, Gate::SignIn, focus::focus_update_profile, arg<Str>("id"), arg<Opt<Str>>("name"), arg<Opt<StrList>>("blockedApps"), arg<Opt<StrList>>("blockedWebsites")),
      command("focus_set_block_screen", Mode::Sync, Gate::SignIn, focus::focus_set_block_screen, arg<Str>("id"), arg<Bool>("blockScreen"), arg<Str>("message")),
      command("focus_block_screen_unlock", Mode::Sync, Gate::SignIn, focus::focus_block_screen_unlock, arg<Str>("password")),
      command("focus_delete_profile", Mode::Sync, Gate::SignIn, focus::focus_delete_profile, arg<Str>("id")),
      command("focus_activate_profile", Mode::Sync, Gate::SignIn, focus_activate_from, caller(), arg<Str>("id")),
      command("focus_deactivate", Mode::Sync, Gate::SignIn, focus::focus_deactivate),
      command("focus_get_status", Mode::Sync, Gate::SignIn, focus::focus_get_status),
      command("focus_get_blocked_log", Mode::Sync, Gate::SignIn, focus::focus_get_blocked_log),
      command("focus_enable_hardcore", Mode::Sync, Gate::None, focus::focus_enable_hardcore, arg<Str>("password")),
      command("focus_disable_hardcore", Mode::Sync, Gate::None, focus::focus_disable_hardcore, arg<Str>("password")),
      command("focus_hardcore_quit", Mode::Sync, Gate::None, focus_hardcore_quit_from, caller(), arg<Str>("password")),
      command("notes_get_all", Mode::Sync, Gate::SignIn, notes::cmd_notes_get_all),
      command("notes_get", Mode::Sync, Gate::SignIn, notes::cmd_notes_get, arg<Str>("id")),
      command("notes_create", Mode::Sync, Gate::SignIn, notes::cmd_notes_create, arg<ReadWith<&notes::note_create_from_json>>("note")),
      command("notes_update", Mode::Sync, Gate::SignIn, notes::cmd_notes_update, arg<Str>("id"), arg<ReadWith<&notes::note_update_from_json>>("note")),
      command("notes_delete", Mode::Sync, Gate::SignIn, notes::notes_delete, arg<Str>("id")),
      command("notes_move_to_folder", Mode::Sync, Gate::SignIn, notes::notes_move_to_folder, arg<StrList>("ids"), arg<Opt<Str>>("folderId")),
      command("notes_folder_get_all", Mode::Sync, Gate::SignIn, notes::cmd_notes_folder_get_all),
      command("notes_folder_create", Mode::Sync, Gate::SignIn, notes::cmd_notes_folder_create, arg<ReadWith<&notes::note_folder_create_from_json>>("folder")),
      command("notes_folder_update", Mode::Sync, Gate::SignIn, notes::cmd_notes_folder_update, arg<Str>("id"), arg<ReadWith<&notes::note_folder_update_from_json>>("folder")),
      command("notes_folder_delete", Mode::Sync, Gate::SignIn, notes::notes_folder_delete, arg<Str>("id"), arg<Bool>("cascadeNotes")),
      command("notes_reorder", Mode::Sync, Gate::SignIn, notes::notes_reorder, arg<Opt<Str>>("parentId"), arg<ReadWith<&notes::reorder_items_from_json>>("items")),
      command("notes_lock", Mode::Sync, Gate::SignIn, notes::notes_lock, arg<Str>("id")),
      command("notes_unlock", Mode::Sync, Gate::SignIn, notes::notes_unlock, arg<Str>("id")),
      command("notes_folder_lock", Mode::Sync, Gate::SignIn, notes::notes_folder_lock, arg<Str>("id")),
      command("notes_folder_unlock", Mode::Sync, Gate::SignIn, notes::notes_folder_unlock, arg<Str>("id")),
      command("notes_refs_get", Mode::Sync, Gate::SignIn, notes::cmd_notes_refs_get, arg<Str>("noteId")),
      command("notes_ref_create", Mode::Sync, Gate::SignIn, notes::cmd_notes_ref_create, arg<Str>("noteId"), arg<Str>("rawText")),
      command("notes_ref_update", Mode::Sync, Gate::SignIn, notes::cmd_notes_ref_update, arg<Str>("noteId"), arg<Str>("refId"), arg<Str>("rawText")),
      command("notes_ref_delete", Mode::Sync, Gate::SignIn, notes::notes_ref_delete, arg<Str>("noteId"), arg<Str>("refId")),
      command("notes_figs_get", Mode::Sync, Gate::SignIn, notes::cmd_notes_figs_get, arg<Str>("noteId")),
      command("notes_fig_create", Mode::Sync, Gate::SignIn, notes::cmd_notes_fig_create, arg<Str>("noteId"), arg<Str>("bodyMd")),
      command("notes_fig_update", Mode::Sync, Gate::SignIn, notes::cmd_notes_fig_update, arg<Str>("noteId"), arg<Str>("figId"), arg<Str>("bodyMd")),
      command("notes_fig_delete", Mode::Sync, Gate::SignIn, notes::notes_fig_delete, arg<Str>("noteId"), arg<Str>("figId")),
      command("notes_flashcards_get", Mode::Sync, Gate::SignIn, notes::notes_flashcards_get, arg<Str>("noteId")),
      command("notes_flashcards_set", Mode::Sync, Gate::SignIn, notes::notes_flashcards_set, arg<Str>("noteId"), arg<Str>("content")),
      command("notes_flashcards_export", Mode::Sync, Gate::SignIn, notes::cmd_notes_flashcards_export, arg<Str>("noteId"), arg<PathText>("destPath")),
      command("notes_img_save", Mode::Sync, Gate::SignIn, notes::notes_img_save, arg<Str>("noteId"), arg<Str>("pngB64")),
      command("notes_img_read", Mode::Async, Gate::SignIn, notes::notes_img_read, arg<Str>("imageId")),
      command("notes_img_delete", Mode::Sync, Gate::SignIn, notes::notes_img_delete, arg<Str>("noteId"), arg<Str>("imageId")),
      command("notes_img_gc", Mode::Sync, Gate::SignIn, notes::notes_img_gc, arg<Str>("noteId")),
      command("notes_img_prefetch", Mode::Thread, Gate::SignIn, notes::notes_img_prefetch, arg<Str>("noteId")),
      command("notes_compile_note", Mode::Sync, Gate::SignIn, notes::notes_compile_note, arg<PathText>("basePath"), arg<Str>("mdContent"), arg<Str>("htmlContent"), arg<StrList>("imageIds")),
      command("notes_export_all", Mode::Sync, Gate::SignIn, notes::cmd_notes_export_all, arg<PathText>("destDir")),
      command("notes_locked_health", Mode::Sync, Gate::SignIn, notes::cmd_notes_locked_health),
      command("notes_locked_hidden", Mode::Sync, Gate::SignIn, notes::cmd_notes_locked_hidden),
      command("accountability_submit_response", Mode::Sync, Gate::SignIn, accountability::accountability_submit_response, arg<Str>("response")),
      command("accountability_get_log", Mode::Sync, Gate::SignIn, accountability::accountability_get_log),
      command("accountability_clear_log", Mode::Sync, Gate::SignIn, accountability::accountability_clear_log),
      command("local_bridge_start", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_start, arg<U16>("port")),
      command("local_bridge_stop", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_stop),
      command("local_bridge_status", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_status),
      command("local_bridge_send", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_send, arg<Str>("text")),
      command("local_bridge_get_messages", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_get_messages),
      command("local_bridge_clear_messages", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_clear_messages),
      command("local_bridge_send_file", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_send_file, arg<PathText>("filePath")),
      command("local_bridge_save_file", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_save_file, arg<Str>("fileId"), arg<PathText>("destination")),
      command("get_build_variant", Mode::Sync, Gate::None, build_variant),
      command("logs_get_dir", Mode::Sync, Gate::None, app::logs_get_dir),
      command("logs_open_folder", Mode::Sync, Gate::None, app::logs_open_folder),
      command("logs_read_last_digest", Mode::Sync, Gate::None, digest::logs_read_last_digest),
      command("logs_set_verbose", Mode::Sync, Gate::None, app::logs_set_verbose, arg<Bool>("enabled")),
  };
}

}  // namespace

const CommandTable& command_table() {
  static const CommandTable* table = new CommandTable(command_rows());
  return *table;
}

}  // namespace quillon::commands
