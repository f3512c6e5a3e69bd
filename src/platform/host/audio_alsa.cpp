#include "platform/host/audio_alsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

#include "core/thread.h"
#include "platform/host/audio.h"

namespace quillon::platform::host {

namespace {

constexpr unsigned kLatencyUs = 50000;
constexpr size_t kPeriodFrames = kAudioSampleRate / 100;  // 10 ms

struct Voice {
  std::vector<float> samples;
  size_t pos = 0;
};

struct Output {
  std::mutex mu;
  std::condition_variable cv;
  snd_pcm_t* pcm = nullptr;
  bool thread_started = false;
  std::list<Voice> voices;
};

Output& output() {
  static auto* o = new Output();  // the device stays open for the process
  return *o;
}

// ALSA prints its own complaints (a missing card) to standard error; the
// caller reports the failure itself.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

void mixer_thread() {
  auto& o = output();
  std::vector<float> period(kPeriodFrames);
  for (;;) {
    snd_pcm_t* pcm;
    {
      std::unique_lock lk(o.mu);
      o.cv.wait(lk, [&] { return !o.voices.empty(); });
      pcm = o.pcm;
      std::fill(period.begin(), period.end(), 0.0f);
      for (auto it = o.voices.begin(); it != o.voices.end();) {
        size_t n = std::min(kPeriodFrames, it->samples.size() - it->pos);
        for (size_t i = 0; i < n; ++i) period[i] += it->samples[it->pos + i];
        it->pos += n;
        it = it->pos >= it->samples.size() ? o.voices.erase(it) : std::next(it);
      }
    }
    for (float& s : period) s = std::clamp(s, -1.0f, 1.0f);
    // The write blocks for about a period, which paces the loop.
    snd_pcm_sframes_t w = snd_pcm_writei(pcm, period.data(), kPeriodFrames);
    if (w < 0) (void)snd_pcm_recover(pcm, static_cast<int>(w), 1);
  }
}

}  // namespace

core::Status alsa_output_open() {
  auto& o = output();
  std::lock_guard lk(o.mu);
  if (o.pcm) return {};
  snd_lib_error_set_handler(quiet_alsa_errors);
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (rc < 0) return core::err(std::string("ALSA default device: ") + snd_strerror(rc));
  rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kAudioSampleRate, 1,
                          kLatencyUs);
  if (rc < 0) {
    snd_pcm_close(pcm);
    return core::err(std::string("ALSA default device: ") + snd_strerror(rc));
  }
  if (!o.thread_started) {
    auto started = core::spawn_detached("host-audio", mixer_thread);
    if (!started) {
      snd_pcm_close(pcm);
      return core::err("ALSA default device: the mixer thread failed to start: " + started.error());
    }
    o.thread_started = true;
  }
  o.pcm = pcm;
  return {};
}

bool alsa_output_is_open() {
  auto& o = output();
  std::lock_guard lk(o.mu);
  return o.pcm != nullptr;
}

void alsa_output_mix(std::vector<float> samples) {
  if (samples.empty()) return;
  auto& o = output();
  {
    std::lock_guard lk(o.mu);
    if (!o.pcm) return;
    o.voices.push_back(Voice{std::move(samples), 0});
  }
  o.cv.notify_one();
}

}  // namespace quillon::platform::host
