// The host control routes of the audio output:
//   POST /audio {device: "default" | "record" | "none"}  selects the default
//        output device and answers {device}; 400 for anything else (nothing
//        changes).
//   GET /audio  what the recording device was given, oldest first:
//        [{samples, peak, atMs}].
// Registered once by start-up when the control server runs; calling it again
// is harmless.
#pragma once

#include "platform/host/control_server.h"

namespace quillon::platform::host {

void register_audio_control_routes();

// The handlers, callable without the server (tests).
ControlResponse handle_post_audio(const ControlRequest& request);
ControlResponse handle_get_audio(const ControlRequest& request);

}  // namespace quillon::platform::host
