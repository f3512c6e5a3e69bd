// The system's default sound output as the sound facility gives it: an output
// stream with a mixer, fed whole buffers of mono 32-bit float samples at
// 44,100 Hz; a buffer added to the mixer starts at once and overlaps what
// still sounds. Opening may block while the device answers, so callers open
// it on a thread of their own. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.h"

namespace quillon::platform::macos {

inline constexpr uint32_t kAudioSampleRate = 44100;

// The mixer of an open stream.
struct AudioMixer {
  uint64_t stream = 0;
};

// Opens the default output device; the device's error text when it cannot.
core::Result<AudioMixer> audio_output_open_default();
void audio_mixer_add(const AudioMixer& mixer, std::vector<float> samples);

}  // namespace quillon::platform::macos
