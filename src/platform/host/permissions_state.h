// The host's permission and Secure Input states, in their smallest form: what
// event-tap creation and the tap thread ask (AXIsProcessTrusted,
// CGPreflightListenEventAccess, IsSecureEventInputEnabled). The host starts
// with Accessibility trust and listen-event access granted and Secure Input
// off. Any thread.
#pragma once

namespace quillon::platform::host {

bool ax_is_process_trusted();
bool preflight_listen_event_access();
bool is_secure_event_input_enabled();

void permissions_state_set_accessibility(bool trusted);
void permissions_state_set_listen_event(bool granted);
// While Secure Input is on, keyboard events bypass every event tap.
void permissions_state_set_secure_input(bool on);

}  // namespace quillon::platform::host
