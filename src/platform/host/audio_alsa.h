// The host's real sound output: ALSA's "default" PCM device, opened once for
// the life of the process at 44,100 Hz, one channel, float samples, and fed
// by a mixer thread ("host-audio") that sums every buffer still sounding and
// writes it in 10 ms periods; it sleeps while nothing sounds.
// Used by audio.cpp only. Any thread.
#pragma once

#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

// Opens the device unless it is open; ALSA's text when it cannot be opened.
core::Status alsa_output_open();
bool alsa_output_is_open();
// Starts the buffer now, over whatever sounds; dropped when the device is
// not open.
void alsa_output_mix(std::vector<float> samples);

}  // namespace quillon::platform::host
