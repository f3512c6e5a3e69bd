// The wiring: where start-up connects each module to what it uses. Each
// wire_* function hands one module (or one registry) its parts. They run in
// phases (WiringPhase), each at its place in start-up, on the main thread,
// before the modules are used; wire_phase is the one list of which runs when,
// so a test that runs every phase runs start-up's own wiring.
// wiring_missing() lists every required member of every registry that is
// still empty ("<registry>: <member>"); start-up logs each at ERROR and a
// test fails on any.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::shell {
class App;
}

namespace quillon::keyboard {
struct RouteChains;
struct TypingParts;
struct InputReactions;
class RouterJoin;
}

namespace quillon::radial_menu {
struct RadialPorts;
}

namespace quillon::app_picker {
struct AppPickerPorts;
}

namespace quillon::power_user {
struct PowerUserParts;
}

namespace quillon::radial_picker {
struct RadialPickerPorts;
}

namespace quillon::core {
class ThreadGroup;
}

namespace quillon::platform::host {
struct DesktopMaker;
}

namespace quillon::lib {

// The settings reactions registry (settings/runtime/settings_reactions.h).
void wire_settings_reactions(shell::App& app);
// The expansion switch's followers: the tray's icons and the pages.
void wire_expansion_switch();
// The account's reactions to sign-out, a user switch and a sign-in.
void wire_account_reactions(shell::App& app);
// The expansion check's sources and the genius builder.
void wire_expansion();
// What the genius module uses of other modules.
void wire_genius();
// The keyboard's parts, the chords' parts, the typing stage's parts, the
// input reactions and the router's chains.
void wire_keyboard();
// Every built module's router steps and input reactions, each registered by
// the module at its place, and the chains and reactions made of them.
keyboard::RouterJoin router_joined();
keyboard::RouteChains route_chains_wired();
keyboard::TypingParts typing_parts_wired();
keyboard::InputReactions input_reactions_wired();
// What the keyboard's features hand each other: the inverter's view of the
// key layers, the modifier overlay's input modes.
void wire_keyboard_features();
// The modal modes' registry, and the required modes it lacks (absent or
// out of order).
void wire_modes();
std::vector<std::string> modal_modes_missing();
// The radial menu's ports (wire_radial.cpp) and the ones still empty.
radial_menu::RadialPorts radial_ports();
std::vector<std::string> radial_menu_missing();
// The app picker's and the radial options picker's ports (wire_pickers.cpp),
// the group of their threads, and the end of the app picker's watchdog (exit).
app_picker::AppPickerPorts app_picker_ports();
radial_picker::RadialPickerPorts radial_picker_ports();
core::ThreadGroup& picker_threads();
void pickers_stop();
// What power-user navigation asks before it opens those pickers: whether
// they have a row to show (wire_pickers.cpp).
power_user::PowerUserParts power_user_picker_parts();
// The platform layer's pipeline and desktop parts.
void wire_platform();
// The desktops this build can run on besides the simulated one, for the
// choice at start (platform/host/desktop_chooser.h).
std::vector<platform::host::DesktopMaker> desktop_makers();
// Chooses the desktop from QUILLON_DESKTOP, DISPLAY and QUILLON_HOST_CONTROL
// and installs it; the first step of start-up, before anything asks the
// desktop. An error line says why the one asked for does not run.
void wire_desktop();
// The window features' parts.
void wire_windows();
// The snippet store's tombstone calls.
void wire_snippets();
// The zcrypt key tasks: the notes-key function, the pools, the follow-up pass.
void wire_zcrypt();
// What the focus feature uses: the block screen, events, tombstones, exit.
void wire_focus(shell::App& app);
// The check-in window and the tray tooltip of the accountability timer.
void wire_accountability(shell::App& app);
// The monitor profiles' confirmation window, events and tombstones.
void wire_monitor(shell::App& app);
// Stores see the signed-in user through the account session.
void wire_current_user();
// Sync's readers and writers of the synced kinds.
void wire_sync();
// Tether's run time, events, prompt window and transports.
void wire_tether(shell::App& app);
// The chain runner's indicator, events, pasteboard and step look-ups.
void wire_chains();
// Quick launch's indicator, events, tones and login player.
void wire_quicklaunch();
// The autorun runner's events, tones and look-ups.
void wire_autorun();
// Whether this device has a workspace profile with that id (the workspace
// steps of chains and autorun); a store that cannot be read answers its error.
core::Result<bool> chain_workspace_exists(const std::string& id);
// A command layer holds the keyboard (modal editing, highlight or power-user
// navigation): a chain does not start then.
bool chain_command_layer_active();
// Cancels tether's ticker (exit).
void tether_ticker_stop();
// The vault's events and blocking pool.
void wire_vault();
// The vault's walks over locked notes.
void wire_notes();
// What the AI clean-up service acts through: settings, pops, overlays.
void wire_prettify();

// The places in start-up where wiring runs, in start-up's order.
enum class WiringPhase {
  Process,   // app_run, before the shell is built: the current user
  Features,  // app_setup, after the legacy migration: the features' parts
  Stores,    // after the stores loaded: the genius builder and the expansion check
  Account,   // after the account session was restored: sign-out and user switch
  Input,     // before the keyboard listener and the taps start
};
inline constexpr WiringPhase kWiringPhases[] = {WiringPhase::Process, WiringPhase::Features, WiringPhase::Stores,
                                                WiringPhase::Account, WiringPhase::Input};
// Runs the wire_* steps of one phase, in order. `app` may be null for
// WiringPhase::Process only.
void wire_phase(WiringPhase phase, shell::App* app);

std::vector<std::string> wiring_missing();
// Logs each missing member at ERROR (target "wiring"); answers how many.
size_t wiring_check_at_start();

}  // namespace quillon::lib
