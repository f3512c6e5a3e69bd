#include "platform/macos/audio/audio_output.h"

#include "platform/host/audio.h"

namespace quillon::platform::macos {

static_assert(kAudioSampleRate == host::kAudioSampleRate);

core::Result<AudioMixer> audio_output_open_default() {
  auto stream = host::audio_output_open();
  if (!stream) return core::err(stream.error());
  return AudioMixer{*stream};
}

void audio_mixer_add(const AudioMixer& mixer, std::vector<float> samples) {
  host::audio_mixer_add(mixer.stream, std::move(samples));
}

}  // namespace quillon::platform::macos
