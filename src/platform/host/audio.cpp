#include "platform/host/audio.h"

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <mutex>
#include <set>

#include "core/clock.h"
#include "platform/host/audio_alsa.h"

namespace quillon::platform::host {

namespace {

struct AudioHost {
  std::mutex mu;
  AudioDevice device = AudioDevice::Default;
  AudioStreamId next_stream = 1;
  std::set<AudioStreamId> streams;
  std::vector<RecordedAudio> recorded;
  // The mixing path tries ALSA once per selection; a device that could not
  // be opened is not asked again on every buffer.
  bool alsa_tried = false;
  bool hold_open = false;
  std::condition_variable released;
};

AudioHost& host() {
  static auto* h = new AudioHost();
  return *h;
}

constexpr std::string_view kNoDevice = "no audio output device is available";

int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().utc_now().time_since_epoch()).count();
}

}  // namespace

std::optional<AudioDevice> audio_device_from_name(std::string_view name) {
  if (name == "default") return AudioDevice::Default;
  if (name == "record") return AudioDevice::Record;
  if (name == "none") return AudioDevice::None;
  return std::nullopt;
}

std::string_view audio_device_name(AudioDevice d) {
  switch (d) {
    case AudioDevice::Default: return "default";
    case AudioDevice::Record: return "record";
    case AudioDevice::None: return "none";
  }
  return "none";
}

void audio_select_device(AudioDevice d) {
  auto& h = host();
  std::lock_guard lk(h.mu);
  h.device = d;
  h.alsa_tried = false;
}

AudioDevice audio_selected_device() {
  auto& h = host();
  std::lock_guard lk(h.mu);
  return h.device;
}

core::Result<AudioStreamId> audio_output_open() {
  {
    auto& h = host();
    std::unique_lock lk(h.mu);
    h.released.wait(lk, [&] { return !h.hold_open; });
  }
  AudioDevice d = audio_selected_device();
  if (d == AudioDevice::None) return core::err(std::string(kNoDevice));
  // ALSA is opened outside the host's lock: a slow device must not hold up
  // the recorder or the control routes.
  if (d == AudioDevice::Default)
    if (auto opened = alsa_output_open(); !opened) return core::err(opened.error());
  auto& h = host();
  std::lock_guard lk(h.mu);
  AudioStreamId id = h.next_stream++;
  h.streams.insert(id);
  return id;
}

void audio_mixer_add(AudioStreamId stream, std::vector<float> samples) {
  auto& h = host();
  bool try_alsa = false;
  {
    std::lock_guard lk(h.mu);
    if (!h.streams.count(stream)) return;
    AudioDevice d = h.device;
    if (d == AudioDevice::Record) {
      float peak = 0;
      for (float s : samples) peak = std::max(peak, std::fabs(s));
      h.recorded.push_back(RecordedAudio{std::move(samples), peak, unix_ms()});
      return;
    }
    if (d != AudioDevice::Default) return;
    try_alsa = !h.alsa_tried;
    h.alsa_tried = true;
  }
  // A stream opened on another device reaches ALSA once it is open.
  if (!alsa_output_is_open() && (!try_alsa || !alsa_output_open())) return;
  alsa_output_mix(std::move(samples));
}

std::vector<RecordedAudio> audio_recorded() {
  auto& h = host();
  std::lock_guard lk(h.mu);
  return h.recorded;
}

void audio_recorded_clear() {
  auto& h = host();
  std::lock_guard lk(h.mu);
  h.recorded.clear();
}

void audio_hold_open(bool held) {
  auto& h = host();
  {
    std::lock_guard lk(h.mu);
    h.hold_open = held;
  }
  h.released.notify_all();
}

void audio_reset() {
  auto& h = host();
  std::lock_guard lk(h.mu);
  h.device = AudioDevice::Default;
  h.streams.clear();
  h.recorded.clear();
  h.hold_open = false;
  h.released.notify_all();
}

}  // namespace quillon::platform::host
