// The start-up wiring: every registry holds each required member once
// start-up's wiring phases ran, and a member left out is named at ERROR by the
// start-up check, registry by registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "zcrypt/notes_key.h"
#include "../platform_macos/desktop_session_log.h"
#include "app/current_user.h"
#include "account/account_context.h"
#include "auth/account_reactions.h"
#include "context/generated_context.h"
#include "expansion/expansion_sources.h"
#include "chords/chords_parts.h"
#include "keyboard/input_reactions.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_server.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/typing_parts.h"
#include "keyboard/modal_mode.h"
#include "keyboard/route_chains.h"
#include "keyboard/router_join.h"
#include "lib/wiring.h"
#include "monitor/monitor_parts.h"
#include "notes/image_sync.h"
#include "platform/macos/tap/pipeline_parts.h"
#include "platform/host/event_tap.h"
#include "support/fake_mode.h"
#include "keyboard/modal_mode.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "radial_menu/modal_entry.h"
#include "settings/runtime/settings_reactions.h"
#include "shell/builder.h"
#include "snippets/snippet_tombstones.h"
#include "sync/apply_downloads.h"
#include "sync/kind_merge.h"
#include "sync/sync_services.h"
#include "prettify/prettify_state.h"
#include "tether/tether_parts.h"
#include "vault/vault_parts.h"
#include "vault/notes_walks.h"
#include "windows/windows_parts.h"

namespace quillon::lib {
namespace {

shell::App& test_app() {
  static shell::App* app = [] {
    shell::Builder b;
    auto built = b.build(context::generated_context_build());
    if (!built) abort();
    return built->release();
  }();
  return *app;
}

// Start-up's own wiring, phase by phase.
void wire_everything() {
  for (auto phase : kWiringPhases) wire_phase(phase, &test_app());
}

TEST(Wiring, StartUpFillsEveryRegistry) {
  quillon::testing::SessionLogCapture log;
  wire_everything();
  EXPECT_EQ(wiring_missing(), std::vector<std::string>{});
  EXPECT_EQ(wiring_check_at_start(), 0u);
  EXPECT_EQ(log.text().find("[wiring]"), std::string::npos) << log.text();
}

// What the taps may swallow: the word boundaries, Backspace and the popup's
// keys always; every key while a modal mode is on.
TEST(Wiring, TheTapsMaySwallowTheBoundariesAndTheModesKeys) {
  wire_everything();
  const auto& part = platform::macos::pipeline_parts().swallowable_keys;
  ASSERT_TRUE(part);
  platform::host::SwallowableKeys idle = part();
  EXPECT_FALSE(idle.all);
  for (uint16_t code : {49, 36, 48, 76, 51, 53, 125, 126}) {  // Space Return Tab Enter Backspace Escape Down Up
    EXPECT_NE(std::find(idle.keycodes.begin(), idle.keycodes.end(), code), idle.keycodes.end()) << code;
  }
  EXPECT_EQ(std::find(idle.keycodes.begin(), idle.keycodes.end(), 0), idle.keycodes.end());  // the A key

  auto saved = keyboard::modal_modes();
  auto mode = std::make_shared<quillon::testing::FakeMode>("power_user", keyboard::ModalMode::Kind::Layer);
  mode->is_active = [] { return true; };
  keyboard::ModalModeList modes = saved;
  modes.push_back(mode);
  keyboard::modal_modes_set(modes);
  EXPECT_TRUE(part().all);
  keyboard::modal_modes_set(saved);
  EXPECT_FALSE(part().all);
}

// The end of a clean sync pass reaches the note-image worker: it asks for a
// sweep (and, once started, runs a "post-sync" pass).
TEST(Wiring, ACleanSyncPassAsksTheImageWorkerForASweep) {
  wire_everything();
  notes::image_sync().signed_in();
  const auto tasks = sync::sync_services().after_clean_pass;
  auto kick = std::find_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.name == "notes_images_sync_kick"; });
  ASSERT_NE(kick, tasks.end());
  kick->run();
  EXPECT_TRUE(notes::image_sync().sweep_requested());
  notes::image_sync().signed_in();
}

// A focus server switched on in the settings at run time acts for this
// application like one started at launch: it has the handle to activate with.
TEST(Wiring, AFocusServerStartedAtRunTimeHasTheApplicationsHandle) {
  wire_settings_reactions(test_app());
  focus::focus_server_handle_forget();
  ASSERT_TRUE(settings::settings_reactions().focus_server_start(0));
  EXPECT_EQ(focus::focus_server_handle(), std::optional<shell::App*>(&test_app()));
  focus::focus_server_stop();
  focus::focus_server_handle_forget();
}

TEST(Wiring, AMemberLeftOutIsAnErrorLineAtStart) {
  struct Case {
    const char* what;
    std::function<void()> leave_out;
    std::string missing;
  } cases[] = {
      {"settings reaction", [] { auto r = settings::settings_reactions(); r.prewarm_request = nullptr;
                                 settings::settings_reactions_set(r); },
       "settings reactions: prewarm_request"},
      {"window reset after a user switch",
       [] { auto r = auth::account_reactions();
            std::erase_if(r.windows_reset, [](const auto& n) { return n.first == "windows"; });
            auth::account_reactions_set(r); },
       "account reactions: windows_reset: windows"},
      {"the throttle's dual press", [] { auto p = keyboard::keyboard_parts(); p.throttle_dual_press = nullptr;
                                         keyboard::keyboard_connect(p); },
       "keyboard: throttle_dual_press"},
      {"key buffer at sign-out",
       [] { auto r = auth::account_reactions(); r.sign_out.erase(r.sign_out.begin()); auth::account_reactions_set(r); },
       "account reactions: sign_out: key_buffer"},
      {"expansion source", [] { expansion::expansion_connect({}); }, "expansion: snippets"},
      {"genius builder",
       [] {
         expansion::ExpansionParts p{expansion::expansion_sources(), {}};
         expansion::expansion_connect(p);
       },
       "expansion: genius_form_open"},
      {"manual auto-prettify", [] { auto p = keyboard::keyboard_parts(); p.auto_prettify_start = nullptr;
                                    keyboard::keyboard_connect(p); },
       "keyboard: auto_prettify_start"},
      {"SmartComplete from a chord",
       [] { auto p = chords::chords_parts(); p.targets.smartcomplete_trigger = nullptr;
            chords::chords_connect(p); },
       "chords: targets.smartcomplete_trigger"},
      {"the typing stage's chords", [] { auto p = keyboard::typing_parts(); p.chords.on_key = nullptr;
                                         keyboard::typing_connect(p); },
       "typing: chords.on_key"},
      {"a reaction at a taken place",
       [] {
         auto join = router_joined();
         join.reaction("emergency_release", 800, "late", [] {});
         keyboard::input_reactions_set(join.reactions());
       },
       "input reactions: emergency_release: order 800 of late is taken by key_layers"},
      {"Remember's dual click", [] { auto r = keyboard::input_reactions(); r.dual_press = nullptr;
                                     keyboard::input_reactions_set(r); },
       "input reactions: dual_press"},
      {"a step of an unknown chain",
       [] {
         auto join = router_joined();
         join.step("key_press", 100, {"late", keyboard::key_press_handler});
         keyboard::route_chains_set(join.chains());
       },
       "route chains: unknown chain \"key_press\" for late"},
      {"what takes the tether drop's clicks", [] { auto p = tether::tether_parts(); p.desk.clicks_taken = nullptr;
                                                    tether::tether_parts_set(p); },
       "tether: desk.clicks_taken"},
      {"the tether push shortcut", [] { auto p = keyboard::keyboard_parts(); p.tether_push_start = nullptr;
                                        keyboard::keyboard_connect(p); },
       "keyboard: tether_push_start"},
      {"the last button press", [] { auto c = route_chains_wired(); c.button_press.pop_back(); keyboard::route_chains_set(c); },
       "route chains: button_press: any_other_press"},
      {"region to clipboard", [] { auto p = keyboard::keyboard_parts(); p.ocr_region_to_clipboard = nullptr;
                                   keyboard::keyboard_connect(p); },
       "keyboard: ocr_region_to_clipboard"},
      {"the ocr snippet variable",
       [] {
         auto d = expansion::expansion_delivery();
         d.ocr_variable_capture = nullptr;
         expansion::expansion_connect({expansion::expansion_sources(), d});
       },
       "expansion: ocr_variable_capture"},
      {"keyboard entry", [] { keyboard::keyboard_connect({}); }, "keyboard: expansion"},
      {"a modal mode", [] { auto m = keyboard::modal_modes(); m.pop_back(); keyboard::modal_modes_set(m); },
       "modal modes: radial_menu"},
      {"the radial menu", [] { auto m = keyboard::modal_modes(); m.pop_back(); keyboard::modal_modes_set(m); },
       "radial menu: not registered"},
      {"the radial menu's workspaces",
       [] {
         auto m = keyboard::modal_modes();
         auto p = radial_ports();
         p.workspace_find = nullptr;
         m.back() = radial_menu::radial_menu_modal_mode(p);
         keyboard::modal_modes_set(m);
       },
       "radial menu: workspaces"},
      {"the radial menu's chains",
       [] {
         auto m = keyboard::modal_modes();
         auto p = radial_ports();
         p.chain_start = nullptr;
         m.back() = radial_menu::radial_menu_modal_mode(p);
         keyboard::modal_modes_set(m);
       },
       "radial menu: chains"},
      {"modal modes out of order",
       [] { auto m = keyboard::modal_modes(); std::swap(m.front(), m.back()); keyboard::modal_modes_set(m); },
       "modal modes: element_hints"},
      {"route step", [] { auto c = route_chains_wired(); c.pointer_move.erase(c.pointer_move.begin());
                          keyboard::route_chains_set(c); },
       "route chains: pointer_move: pointer_position"},
      {"tap pipeline", [] { auto p = platform::macos::pipeline_parts(); p.key_buffer_read = nullptr;
                            platform::macos::pipeline_connect(p); },
       "pipeline: key_buffer_read"},
      {"the throttle's restore at the emergency release",
       [] { auto p = platform::macos::pipeline_parts(); p.mouse_throttle_force_restore = nullptr;
            platform::macos::pipeline_connect(p); },
       "pipeline: mouse_throttle_force_restore"},
      {"the keys the taps may swallow", [] { auto p = platform::macos::pipeline_parts(); p.swallowable_keys = nullptr;
                                             platform::macos::pipeline_connect(p); },
       "pipeline: swallowable_keys"},
      {"desktop", [] { platform::macos::desktop_connect({}); }, "desktop: own_app_is_active"},
      {"the context menu's application", [] { auto p = platform::macos::desktop_parts(); p.previous_frontmost_pid = nullptr;
                                             platform::macos::desktop_connect(p); },
       "desktop: previous_frontmost_pid"},
      {"window focus hand-back", [] { auto p = windows::windows_parts(); p.focus_hand_back = nullptr;
                                      windows::windows_connect(p); },
       "windows: focus_hand_back"},
      {"window settings", [] { windows::windows_connect({}); }, "windows: settings_snapshot"},
      {"snippet tombstones", [] { snippets::snippets_tombstones_connect({}); },
       "snippet tombstones: tombstone_record"},
      {"current user", [] { app::set_current_user_provider(nullptr); }, "current user: provider"},
      {"the vault's notes walks", [] { vault::notes_walks_set({}); }, "vault: notes walks"},
      {"the monitor cycle shortcut", [] { auto p = keyboard::keyboard_parts(); p.monitor_cycle = nullptr;
                                          keyboard::keyboard_connect(p); },
       "keyboard: monitor_cycle"},
      {"monitor profile tombstones", [] { auto p = monitor::monitor_parts(); p.tombstone_record = nullptr;
                                          monitor::monitor_connect(p); },
       "monitor: tombstone_record"},
      {"a synced kind's reader and writer", [] { sync::sync_kind_codecs_connect({}); }, "sync kinds: Chords"},
      {"a downloaded kind's reload", [] { sync::sync_kind_appliers_connect({}); }, "sync appliers: DidivovuvHotswaps"},
      {"the vault's events", [] { auto p = vault::vault_parts(); p.emit_to_all = nullptr; vault::vault_connect(p); },
       "vault: emit_to_all"},
      {"reload after the zcrypt key arrived", [] { auto s = zcrypt::key_task_services(); s.arrived.steps.clear();
                                                   zcrypt::key_task_services_set(s); },
       "zcrypt key tasks: arrived: unprotected_passwords"},
      {"the follow-up pass out of order", [] { auto s = zcrypt::key_task_services();
                                               std::swap(s.arrived.steps.front(), s.arrived.steps.back());
                                               zcrypt::key_task_services_set(s); },
       "zcrypt key tasks: arrived: note_images out of order"},
      {"tether's LAN start", [] { auto p = tether::tether_parts(); p.lan_start = nullptr; tether::tether_parts_set(p); },
       "tether: lan_start"},
      {"the prettify overlay's window", [] { auto p = prettify::prettify_state().parts(); p.overlay_emit = nullptr;
                                              prettify::prettify_connect(p); },
       "prettify: overlay_emit"},
      {"the Text-Editor shortcut", [] { auto p = keyboard::keyboard_parts(); p.prettify_press = nullptr;
                                        keyboard::keyboard_connect(p); },
       "keyboard: prettify_press"},
      {"tether at sign-out", [] { auto r = auth::account_reactions(); r.local_cleanup.pop_back(); auth::account_reactions_set(r); },
       "account reactions: local_cleanup: tether"},
      {"the account's chains at sign-out",
       [] {
         for (auto s : account::services_in_build_order())
           if (s.name == "chains") {
             s.stop = nullptr;
             account::service_register(std::move(s));
           }
       },
       "account services: chains: stop"},
      {"the account's quick launch",
       [] {
         auto services = account::services_in_build_order();
         account::services_clear();
         for (auto& s : services)
           if (s.name != "quicklaunch") account::service_register(std::move(s));
       },
       "account services: quicklaunch"},
  };
  for (const auto& c : cases) {
    quillon::testing::SessionLogCapture log;
    wire_everything();
    c.leave_out();
    auto missing = wiring_missing();
    EXPECT_NE(std::find(missing.begin(), missing.end(), c.missing), missing.end()) << c.what;
    EXPECT_GT(wiring_check_at_start(), 0u) << c.what;
    EXPECT_EQ(log.count("wiring", "required member not wired: " + c.missing), 1) << c.what << "\n" << log.text();
    std::string text = log.text();
    size_t at = text.find("[wiring] required member not wired: " + c.missing);
    ASSERT_NE(at, std::string::npos) << c.what;
    size_t line = text.rfind('\n', at);
    EXPECT_NE(text.substr(line == std::string::npos ? 0 : line, at - line).find(" ERROR "), std::string::npos)
        << c.what;
  }
  wire_everything();
}

}  // namespace
}  // namespace quillon::lib
