// The command table: every command the front end can call, in the order the
// dispatcher compares names. One line per command; a name whose owning
// feature is not built yet stays a comment here until it arrives, so callers
// get "Command <name> not found" instead of a stand-in.
//
// A row: command(name, mode, gate, body, arguments...), see command.h. The
// body is the owning module's function; the row only names its arguments
// (camelCase keys with their kinds), its gate and its mode.
#include "app/log_commands.h"
#include "auth/account_management.h"
#include "auth/auth_status.h"
#include "auth/device_sessions.h"
#include "auth/oauth_flow.h"
#include "auth/password_reset.h"
#include "auth/sign_in.h"
#include "auth/userfiles.h"
#include "commands/app_commands.h"
#include "commands/dispatcher.h"
#include "commands/settings_rows.h"
#include "digest/session_digest.h"
#include "image_paster/image_paster_commands.h"
#include "local_bridge/local_bridge.h"
#include "net/proxy_config.h"
#include "net/update_check.h"
#include "platform/macos/permissions/permission_commands.h"
#include "references/citation/citation_commands.h"
#include "references/extract/pdfium_locate.h"
#include "references/references_commands.h"
#include "references/thumbnail/thumbnail.h"
#include "settings/commands/settings_commands.h"
#include "settings/settings_read.h"
#include "snippets/datetime_tokens.h"
#include "snippets/snippet_commands.h"
#include "snippets/snippet_edit.h"
#include "snippets/snippet_from_selection.h"
#include "templates/capture_clipboard.h"
#include "templates/template_store.h"
#include "vault/vault_commands.h"
#include "usb_login/usb_login_offer.h"
#include "usb_login/usb_manage.h"

namespace quillon::commands {

using namespace kinds;

namespace {

std::vector<Command> command_rows() {
  return {
      command("session_log_write", Mode::Sync, Gate::None, app::session_log_write, arg<Str>("level"), arg<Str>("msg"), arg<Opt<Str>>("windowLabel")),
      command("get_third_party_notices", Mode::Sync, Gate::None, third_party_notices),
      command("open_third_party_notices", Mode::Sync, Gate::None, open_third_party_notices),
      // popup_update_hit_rects
      // popup_mute_instance
      // popup_slash_dismiss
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
      // get_genius_folders
      // create_genius_folder
      // update_genius_folder
      // delete_genius_folder
      // move_genius_to_folder
      // genius_reorder
      command("get_settings", Mode::Sync, Gate::SignIn, settings_get_reply),
      command("mac_permissions_status", Mode::Sync, Gate::None, platform::macos::mac_permissions_status),
      command("mac_permissions_request", Mode::Sync, Gate::None, platform::macos::mac_permissions_request, arg<Str>("kind")),
      command("update_settings", Mode::Sync, Gate::None, settings_update_reply, arg<ReadWith<&settings::settings_from_json_node>>("settings")),
      command("get_resolved_ui_language", Mode::Sync, Gate::None, settings_resolved_ui_language),
      command("get_expansion_disabled", Mode::Sync, Gate::None, settings::get_expansion_disabled),
      command("set_expansion_disabled", Mode::Sync, Gate::None, settings::set_expansion_disabled, arg<Bool>("disabled")),
      command("toggle_expansion_disabled", Mode::Sync, Gate::None, settings::toggle_expansion_disabled),
      command("add_ignored_window", Mode::Sync, Gate::SignIn, settings_add_ignored_window, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName")),
      command("remove_ignored_window", Mode::Sync, Gate::SignIn, settings_remove_ignored_window, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName")),
      command("set_window_chords", Mode::Sync, Gate::SignIn, settings_set_window_chords, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName"), arg<Bool>("enabled")),
      command("window_rule_title_words", Mode::Sync, Gate::None, settings::window_rule_title_words, arg<Str>("title")),
      command("set_window_empowered_mouse", Mode::Sync, Gate::SignIn, settings_set_window_empowered_mouse, arg<Str>("title"), arg<Str>("className"), arg<Opt<Str>>("exeName"), arg<Bool>("enabled")),
      command("trigger_snippet_creation_from_selection", Mode::Sync, Gate::None, snippets::trigger_snippet_creation_from_selection),
      // trigger_template_creation_from_page
      // expand_snippet
      // get_matching_snippets
      // trigger_expansion
      // import_snippets_json
      // import_snippets_beeftext
      // import_snippets_csv
      command("bulk_set_snippets_disabled_by_tag", Mode::Sync, Gate::SignIn, snippets::bulk_set_snippets_disabled_by_tag, arg<Str>("tag"), arg<Bool>("disabled")),
      // bulk_set_genius_disabled_by_tag
      command("bulk_enable_only_snippets_with_tag", Mode::Sync, Gate::SignIn, snippets::bulk_enable_only_snippets_with_tag, arg<Str>("tag")),
      // bulk_enable_only_genius_with_tag
      command("bulk_enable_all_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_enable_all_snippets),
      // bulk_enable_all_genius
      command("bulk_delete_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_delete_snippets, arg<StrList>("ids")),
      command("bulk_restore_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_restore_snippets, arg<ReadWith<&snippets::snippet_list_from_json>>("snippets")),
      // bulk_delete_genius
      // bulk_restore_genius
      command("bulk_add_tags_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_add_tags_snippets, arg<StrList>("ids"), arg<StrList>("tags")),
      // bulk_add_tags_genius
      command("bulk_remove_tags_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_remove_tags_snippets, arg<StrList>("ids"), arg<StrList>("tags")),
      // bulk_remove_tags_genius
      command("bulk_toggle_disabled_snippets", Mode::Sync, Gate::SignIn, snippets::bulk_toggle_disabled_snippets, arg<StrList>("ids")),
      // bulk_toggle_disabled_genius
      command("get_storage_directory", Mode::Sync, Gate::SignIn, snippets::cmd_get_storage_directory),
      // get_all_genius_snippets
      // get_genius_snippet
      // create_genius_snippet
      // update_genius_snippet
      // delete_genius_snippet
      // parse_genius_template
      // evaluate_calc_formula
      // expand_genius_snippet
      // notify_genius_builder_closed
      command("vault_get_status", Mode::Sync, Gate::None, vault::vault_get_status_reply),
      command("vault_create", Mode::Async, Gate::SignIn, vault::vault_create, arg<Str>("password"), arg<Opt<Bool>>("force")),
      command("vault_unlock", Mode::Async, Gate::SignIn, vault::vault_unlock, arg<Str>("password")),
      command("vault_lock", Mode::Sync, Gate::SignIn, vault::vault_lock),
      command("vault_reset", Mode::Sync, Gate::SignIn, vault::vault_reset),
      command("vault_get_all_entries", Mode::Sync, Gate::SignIn, vault::vault_get_all_entries),
      command("vault_create_entry", Mode::Sync, Gate::SignIn, vault::vault_create_entry, arg<ReadWith<&vault::vault_entry_create_from_json>>("entry")),
      command("vault_update_entry", Mode::Sync, Gate::SignIn, vault::vault_update_entry, arg<Str>("id"), arg<ReadWith<&vault::vault_entry_update_from_json>>("update")),
      command("vault_delete_entry", Mode::Sync, Gate::SignIn, vault::vault_delete_entry, arg<Str>("id")),
      // vault_yubikey_detect
      // vault_yubikey_enroll
      // vault_yubikey_remove_wrap
      // vault_piv_enroll
      // vault_piv_remove_wrap
      // vault_yubikey_migrate_from_password
      // vault_yubikey_list_wraps
      // vault_yubikey_can_remove
      // vault_yubikey_authorize_via_tap
      // vault_yubikey_start_unlock_challenge
      // vault_yubikey_set_enroll_swap
      // vault_unlock_twofa
      // vault_twofa_enable
      // vault_twofa_disable
      // vault_retire_hmac_wraps
      // vault_yubikey_detect_all
      // notes_locked_health
      // vault_recover_locked_notes
      // vault_rotate_content_key
      command("userfiles_get_status", Mode::Sync, Gate::None, auth::userfiles_get_status),
      command("userfiles_hide", Mode::Sync, Gate::SignIn, auth::userfiles_hide),
      command("userfiles_unhide", Mode::Sync, Gate::SignIn, auth::userfiles_unhide),
      command("userfiles_open_in_explorer", Mode::Sync, Gate::SignIn, auth::userfiles_open_in_explorer),
      command("userfiles_ensure_dir", Mode::Sync, Gate::SignIn, auth::userfiles_ensure_dir),
      // quick_launch_app
      // get_all_unprotected_passwords
      // create_unprotected_password
      // update_unprotected_password
      // delete_unprotected_password
      // bulk_delete_unprotected_passwords
      // bulk_add_tags_unprotected_passwords
      // bulk_remove_tags_unprotected_passwords
      // bulk_toggle_disabled_unprotected_passwords
      // bulk_restore_unprotected_passwords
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
      // sync_now
      // sync_get_status
      // sync_set_enabled
      // sync_set_interval
      // backup_list_snapshots
      // backup_run_snapshot_now
      // backup_restore
      command("get_all_templates", Mode::Sync, Gate::SignIn, templates::cmd_get_all_templates),
      command("get_template", Mode::Sync, Gate::SignIn, templates::cmd_get_template, arg<Str>("id")),
      command("create_template", Mode::Sync, Gate::SignIn, templates::cmd_create_template, arg<ReadWith<&templates::template_create_from_json>>("template")),
      command("update_template", Mode::Sync, Gate::SignIn, templates::cmd_update_template, arg<Str>("id"), arg<ReadWith<&templates::template_update_from_json>>("template")),
      command("delete_template", Mode::Sync, Gate::SignIn, templates::template_delete, arg<Str>("id")),
      // didivovuv_hotswaps_get_all
      // didivovuv_hotswaps_create
      // didivovuv_hotswaps_update
      // didivovuv_hotswaps_delete
      // didivovuv_hotswaps_add_swap
      // didivovuv_hotswaps_preview
      // mouse_gestures_get_all
      // mouse_gestures_create
      // mouse_gestures_update
      // mouse_gestures_delete
      // mouse_gestures_quantize
      // madness_sequence_preview
      // trigger_hotswap_expansion
      // chains_get_all
      // chain_upsert
      // chain_delete
      // chain_run
      // chain_abort
      // autorun_get_state
      // autorun_upsert_sequence
      // autorun_delete_sequence
      // autorun_set_device_assignment
      // autorun_clear_device_assignment
      // autorun_run_now
      // autorun_close_now
      // autorun_quicklaunch_apps
      // zcrypt_status
      // zcrypt_retry
      // tether_status
      // tether_refresh
      // tether_pair_decide
      // tether_prompt_get
      // tether_pick
      // tether_receive_folder
      // tether_open_receive_folder
      // notes_get_all
      // notes_get
      // notes_create
      // notes_update
      // notes_delete
      // notes_move_to_folder
      // notes_folder_get_all
      // notes_folder_create
      // notes_folder_update
      // notes_folder_delete
      // notes_reorder
      // notes_lock
      // notes_unlock
      // notes_folder_lock
      // notes_folder_unlock
      // notes_refs_get
      // notes_ref_create
      // notes_ref_update
      // notes_ref_delete
      // notes_figs_get
      // notes_fig_create
      // notes_fig_update
      // notes_fig_delete
      // notes_flashcards_get
      // notes_flashcards_set
      // notes_flashcards_export
      // notes_export_all
      // unprotected_passwords_export
      // notes_img_save
      // notes_img_read
      // notes_img_delete
      // notes_img_gc
      // notes_img_prefetch
      // notes_compile_note
      command("references_list", Mode::Sync, Gate::SignIn, references::cmd_references_list),
      command("references_get", Mode::Sync, Gate::SignIn, references::cmd_references_get, arg<Str>("id")),
      // references_ingest
      // references_retry_ingest
      command("references_update", Mode::Sync, Gate::SignIn, references::cmd_references_update, arg<Str>("id"), arg<ReadWith<&references::paper_update_from_json>>("update")),
      command("references_delete", Mode::Sync, Gate::SignIn, references::cmd_references_delete, arg<Str>("id")),
      // references_refresh_crossref
      // references_rescan
      command("references_reprobe_pdfium", Mode::Sync, Gate::SignIn, references::references_reprobe_pdfium),
      // references_reenrich_all
      // references_reenrich_force_all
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
      // media_get_storage_info
      // media_test_storage_path
      // media_clear_storage_path
      // media_migrate_storage
      command("capture_clipboard", Mode::Sync, Gate::SignIn, templates::cmd_capture_clipboard),
      command("get_proxy_config", Mode::Sync, Gate::None, net::get_proxy_config),
      command("set_proxy_config", Mode::Sync, Gate::None, net::set_proxy_config, arg<ReadWith<&net::proxy_config_from_json>>("config")),
      command("get_app_info", Mode::Sync, Gate::None, get_app_info),
      command("check_update_with_proxy", Mode::Async, Gate::None, net::check_update_with_proxy_reply),
      // ocr_models_available
      // ocr_capture_region
      // ocr_capture_cancel
      // empowered_ocr_available
      // empowered_ocr_warm
      // prettify_available
      // prettify_status
      // prettify_catalog
      // prettify_add_region
      // prettify_hold_rect
      // prettify_hold_ack
      // prettify_capture_hold
      // prettify_boxes_list
      // prettify_box_clear
      // prettify_capture_cancel
      // prettify_capture_active
      // prettify_trigger_capture
      // prettify_clear
      // get_time_saved_stats
      // parse_text
      // parse_text_with_parsers
      // get_selected_text_for_parsing
      // replace_text_after_parsing
      // list_report_templates
      // apply_report_template
      // get_report_template
      // save_report_template
      // share_create_request
      // share_list_pending
      // share_get_preview
      // share_accept
      // share_decline
      command("trigger_image_paster", Mode::Thread, Gate::None, image_paster::trigger_image_paster),
      command("set_image_paster_result", Mode::Sync, Gate::None, image_paster::set_image_paster_result, arg<Opt<Str>>("text"), arg<Opt<Str>>("reason")),
      command("is_image_paster_active", Mode::Sync, Gate::None, image_paster::is_image_paster_active),
      command("cancel_image_paster", Mode::Sync, Gate::None, image_paster::cancel_image_paster),
      // trigger_holy_parser
      // cancel_holy_parser
      // is_holy_parser_active
      // show_holy_parser_picker
      // trigger_holy_parser_with_template
      // get_device_name
      // remember_get_screenshot
      // remember_has_screenshot
      // remember_clear
      // set_modifier_overlay_enabled
      // get_installed_keyboard_layouts
      // get_current_keyboard_layout
      // open_data_folder
      // open_dictation_scratchpad
      // close_dictation_scratchpad
      // get_dictation_scratchpad_text
      // set_dictation_scratchpad_text
      // is_dictation_scratchpad_open
      // set_dictation_scratchpad_always_on_top
      // is_dictation_scratchpad_always_on_top
      // open_dictator_proxy
      // close_dictator_proxy
      // is_dictator_proxy_open
      // is_dictator_proxy_active
      // dictator_proxy_recapture_target
      // dictator_proxy_get_target_info
      // dictator_proxy_clear_text
      // start_dragon_keepalive
      // stop_dragon_keepalive
      // is_dragon_keepalive_active
      // dictation_anchor_list_windows
      // dictation_anchor_set
      // dictation_anchor_clear
      // dictation_anchor_status
      // monitor_enumerate
      // monitor_get_all_profiles
      // monitor_create_profile
      // monitor_update_profile
      // monitor_delete_profile
      // monitor_apply_profile
      // monitor_confirm_apply
      // monitor_cycle_profile
      // monitor_restore_all
      // monitor_is_ssh_machine
      // monitor_get_ssh_config
      // monitor_update_ssh_config
      // monitor_test_ssh
      // monitor_enumerate_remote
      // monitor_ssh_check_key
      // monitor_ssh_setup_keys
      // monitor_install_remote_tools
      // workspace_get_all_profiles
      // workspace_create_profile
      // workspace_update_profile
      // workspace_delete_profile
      // workspace_apply_profile
      // workspace_cycle_profile
      // workspace_enumerate_windows
      // window_picker_list_running_exes
      // workspace_enumerate_monitors
      // quicklaunch_get_all_apps
      // quicklaunch_create_app
      // quicklaunch_update_app
      // quicklaunch_delete_app
      // quicklaunch_launch_app
      // quicklaunch_resolve_preview
      // mouse_menu_get_config
      // mouse_menu_save_config
      // mouse_menu_add_item
      // mouse_menu_remove_item
      // mouse_menu_reorder
      // get_snippets_for_picker
      // selfish_mode_toggle
      // selfish_mode_status
      // madness_status
      // madness_force_exit
      // madness_uia_spike
      // madness_ocr_spike
      // caret_blink_spike
      // caret_typing_spike
      // caret_lab_probe
      // field_detect_debug_run
      // grammarify_debug_run
      // focus_get_all_profiles
      // focus_create_profile
      // focus_update_profile
      // focus_set_block_screen
      // focus_block_screen_unlock
      // focus_delete_profile
      // focus_activate_profile
      // focus_deactivate
      // focus_get_status
      // focus_get_blocked_log
      // focus_enable_hardcore
      // focus_disable_hardcore
      // focus_hardcore_quit
      // accountability_submit_response
      // accountability_get_log
      // accountability_clear_log
      command("local_bridge_start", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_start, arg<U16>("port")),
      command("local_bridge_stop", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_stop),
      command("local_bridge_status", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_status),
      command("local_bridge_send", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_send, arg<Str>("text")),
      command("local_bridge_get_messages", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_get_messages),
      command("local_bridge_clear_messages", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_clear_messages),
      command("local_bridge_send_file", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_send_file, arg<Str>("filePath")),
      command("local_bridge_save_file", Mode::Sync, Gate::None, local_bridge::bridge_cmd::local_bridge_save_file, arg<Str>("fileId"), arg<Str>("destination")),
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
