// The host control routes of the simulated YubiKeys:
//   POST /yubikeys {serial, present, interfaces?: ["otp", "ccid"],
//        touch?: "given" | "withheld" | <delay ms>,
//        piv?: {managementKey?: "3des" | "aes128" | "aes192" | "aes256" |
//               "changed", metadata?: bool, busy?: bool, filledSlots?: [slot]}}
//        plugs in, changes or pulls out a key (its PIV card: the management
//        key, firmware without slot metadata, held by another application,
//        slots that already hold keys); answers {keys: [{serial, interfaces,
//        touch, piv: {managementKey, metadata, busy, slots}}]}. A bad body
//        answers 400 and changes nothing; pulling out a key that is not in
//        answers 404.
//   POST /yubikeys/<serial>/touch  a touch on that key now (404 when not in).
// Registered by start-up when the control server runs; again is harmless.
#pragma once

#include "platform/host/control_server.h"

namespace quillon::platform::host {

void register_yubikey_control_routes();

// The handlers, callable without the server (tests).
ControlResponse handle_post_yubikeys(const ControlRequest& request);
ControlResponse handle_post_yubikey_touch(const ControlRequest& request);

}  // namespace quillon::platform::host
