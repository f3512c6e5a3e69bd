// Host model of the default audio output as a sound library gives it: an
// output stream opened on the default device, with a mixer into which whole
// buffers of mono 32-bit float samples at 44,100 Hz are added; each added
// buffer starts at once and overlaps whatever still sounds.
//
// Which device is the default one is the host's choice (POST /audio):
//   Default  ALSA's "default" PCM device, fed by the host's mixer thread;
//   Record   keeps every buffer it is given (tests read them back);
//   None     there is no output device.
// A buffer mixed into an open stream goes to the device selected at that
// moment. Opening a stream while the selected device cannot be opened fails
// with the device's own text; a machine without a sound card is such a case.
//
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

inline constexpr uint32_t kAudioSampleRate = 44100;

enum class AudioDevice { Default, Record, None };

std::optional<AudioDevice> audio_device_from_name(std::string_view name);
std::string_view audio_device_name(AudioDevice d);

// The device that opening and mixing use from now on (Default at start).
void audio_select_device(AudioDevice d);
AudioDevice audio_selected_device();

// An open output stream; 0 is no stream.
using AudioStreamId = uint64_t;

// Opens the default device as a stream with a mixer; the device's error
// text when it cannot be opened.
core::Result<AudioStreamId> audio_output_open();
// Mixes one buffer into an open stream (an unknown stream drops it).
void audio_mixer_add(AudioStreamId stream, std::vector<float> samples);

// What the recording device was given, oldest first.
struct RecordedAudio {
  std::vector<float> samples;
  float peak = 0;      // the largest absolute sample
  int64_t at_ms = 0;   // when it was given, milliseconds since the Unix epoch
};
std::vector<RecordedAudio> audio_recorded();
// Forgets the recorded buffers.
void audio_recorded_clear();

// Tests: while held, opening a stream blocks (a device that does not answer).
void audio_hold_open(bool held);

// Tests: closes the streams, forgets the recording and selects Default.
void audio_reset();

}  // namespace quillon::platform::host
