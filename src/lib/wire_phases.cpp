#include "lib/wiring.h"

namespace quillon::lib {

void wire_phase(WiringPhase phase, shell::App* app) {
  switch (phase) {
    case WiringPhase::Process:
      // Stores see the signed-in user through the account session.
      wire_current_user();
      return;
    case WiringPhase::Features:
      // What the settings commands switch in the running features, and who
      // hears of the expansion switch.
      wire_settings_reactions(*app);
      wire_expansion_switch();
      // What the window features read and commit, and where their events go.
      wire_windows();
      // Deleted snippets reach sync's tombstones (the stash may forget one at load).
      wire_snippets();
      wire_sync();
      wire_zcrypt();
      wire_vault();
      wire_notes();
      // The block screen's window, the focus events and tombstones.
      wire_focus(*app);
      wire_accountability(*app);
      wire_monitor(*app);
      wire_tether(*app);
      wire_prettify();
      wire_chains();
      wire_quicklaunch();
      wire_autorun();
      return;
    case WiringPhase::Stores:
      // The genius builder's connections, then the expansion check, which
      // looks up triggers in the three stores.
      wire_genius();
      wire_expansion();
      return;
    case WiringPhase::Account:
      // What sign-out and a user switch stop or reload.
      wire_account_reactions(*app);
      return;
    case WiringPhase::Input:
      // What the platform layer uses of the input pipeline, the shell and the
      // settings, before the dispatch worker starts; then the keyboard's entry
      // into expansion and the router's chains, and the modal modes' registry.
      wire_platform();
      wire_keyboard();
      wire_modes();
      return;
  }
}

}  // namespace quillon::lib
