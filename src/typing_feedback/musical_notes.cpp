#include "core/utf8.h"
#include "typing_feedback/musical_notes.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "typing_feedback/sound_recipes.h"
#include "keyboard/text_classes.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"

namespace quillon::typing_feedback {

namespace mac = platform::macos;

namespace {

constexpr const char* kTarget = "musical-notes";

// The process-wide cell: empty until the keyboard listener's start set it;
// then it holds the lock around the optional record.
struct Cell {
  std::atomic<bool> init_started{false};
  std::atomic<bool> set{false};
  std::mutex mu;  // the audio lock
  std::optional<MusicalNotesAudio> record;
};

Cell& cell() {
  static auto* c = new Cell();
  return *c;
}

core::ThreadGroup& audio_threads() {
  static auto* g = new core::ThreadGroup("audio-stream");
  return *g;
}

void warn(const std::string& message) { app::session_log_line(app::LogLevel::Warn, kTarget, message); }

MusicalNotesAudio record_for(const mac::AudioMixer& mixer, bool enabled, uint32_t volume_percent) {
  auto [volume, gain] = settings::typing_notes_gains(volume_percent);
  return MusicalNotesAudio{mixer, gain, volume, enabled};
}

// The common steps of every sound: nothing before the cell is set or without
// an open output; otherwise the recipe renders (none: its gate is closed)
// under the audio lock and the buffer goes to the mixer.
template <class Render>
void play(Render render) {
  auto& c = cell();
  if (!c.set.load(std::memory_order_acquire)) return;
  std::lock_guard lk(c.mu);
  if (!c.record) return;
  std::optional<std::vector<float>> buffer = render(*c.record);
  if (!buffer || buffer->empty()) return;
  mac::audio_mixer_add(c.record->mixer, std::move(*buffer));
}

void play_single(char32_t note) { musical_notes_play(core::u32_to_utf8(std::u32string_view(&note, 1))); }

}  // namespace

std::optional<MusicalNotesAudio> musical_notes_audio_start(bool enabled, uint32_t volume_percent) {
  // The one-message channel between this caller and the "audio-stream"
  // thread; the thread answers even when the caller has given up waiting.
  struct Channel {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<core::Result<mac::AudioMixer>> reply;
  };
  auto channel = std::make_shared<Channel>();
  auto started = audio_threads().spawn([channel] {
    auto opened = mac::audio_output_open_default();
    {
      std::lock_guard lk(channel->mu);
      channel->reply = std::move(opened);
    }
    channel->cv.notify_all();
  });
  if (!started) {
    warn("audio keeper thread failed to spawn: " + started.error());
    return std::nullopt;
  }
  std::unique_lock lk(channel->mu);
  if (!core::clock().wait_for(lk, channel->cv, kAudioOpenWait, [&] { return channel->reply.has_value(); })) {
    // A device that hangs must not stall start-up or a settings change.
    warn("audio output did not answer within " + std::to_string(kAudioOpenWait.count()) + " ms");
    return std::nullopt;
  }
  if (!*channel->reply) {
    warn("failed to init audio: " + channel->reply->error());
    return std::nullopt;
  }
  return record_for(channel->reply->value(), enabled, volume_percent);
}

void musical_notes_audio_init(bool enabled, uint32_t volume_percent) {
  auto& c = cell();
  if (c.init_started.exchange(true)) return;
  auto record = musical_notes_audio_start(enabled, volume_percent);
  {
    std::lock_guard lk(c.mu);
    c.record = std::move(record);
  }
  c.set.store(true, std::memory_order_release);
}

void typing_notes_apply(bool enabled, uint32_t volume_percent) {
  auto& c = cell();
  if (!c.set.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lk(c.mu);
    if (c.record) {
      c.record = record_for(c.record->mixer, enabled, volume_percent);
      return;
    }
  }
  if (!enabled) return;
  // The first opening failed: try again, outside the audio lock (the wait
  // for the device must not hold up other sounds).
  auto record = musical_notes_audio_start(true, volume_percent);
  if (!record) return;
  std::lock_guard lk(c.mu);
  if (!c.record) c.record = std::move(record);
}

bool musical_notes_audio_open() {
  auto& c = cell();
  if (!c.set.load(std::memory_order_acquire)) return false;
  std::lock_guard lk(c.mu);
  return c.record.has_value();
}

void musical_notes_play(std::string_view notes) {
  auto freqs = note_frequencies(core::utf8_to_u32(notes));
  if (freqs.empty()) return;
  play([&](const MusicalNotesAudio& a) -> std::optional<std::vector<float>> {
    return render_chord_cue(freqs, a.enabled ? a.gain : kQuietCueLevel);
  });
}

void musical_note_key_play_char(char32_t ch) {
  auto f = note_frequency(ch);
  if (!f) return;
  play([&](const MusicalNotesAudio& a) -> std::optional<std::vector<float>> {
    if (!a.enabled) return std::nullopt;
    return render_key_note(*f, a.gain);
  });
}

void success_chord_play() { musical_notes_play("mqt"); }

void inverter_keypress_pluck(char32_t ch) {
  auto snap = settings::settings_snapshot();
  if (!snap || !(*snap)->keyboardInverterSpaceKeypressSound) return;
  auto f = note_frequency(ch);
  if (!f) return;
  play([&](const MusicalNotesAudio& a) -> std::optional<std::vector<float>> {
    float g = a.volume * 0.5f;
    if (g <= 0) return std::nullopt;
    return render_pluck(*f, g);
  });
}

void tab_cycle_sound_play() {
  play([](const MusicalNotesAudio&) -> std::optional<std::vector<float>> { return render_tab_cycle(); });
}

void power_user_sound_play() {
  play([](const MusicalNotesAudio&) -> std::optional<std::vector<float>> { return render_power_user(); });
}

void halfqwerty_mode_feedback() {
  play([](const MusicalNotesAudio&) -> std::optional<std::vector<float>> { return render_halfqwerty_arm(); });
}

void two_note_cue_play() {
  play_single(U'o');
  core::clock().sleep_for(kCueNoteGap);
  play_single(U'h');
}

void play_two_note_cue_async() { feedback_thread_start("two-note cue", two_note_cue_play); }

void toggle_cue_play(bool on) {
  play_single(on ? U'h' : U'o');
  core::clock().sleep_for(kCueNoteGap);
  play_single(on ? U'o' : U'h');
}

void wpm_chime_play() {
  for (char32_t note : {U'm', U'q', U't'}) {
    play_single(note);
    core::clock().sleep_for(kChimeNoteGap);
  }
}

core::ThreadGroup& feedback_threads() {
  static auto* g = new core::ThreadGroup("typing-feedback");  // never destroyed: cues may run at exit
  return *g;
}

void feedback_thread_start(std::string_view what, std::function<void()> fn) {
  if (auto s = feedback_threads().spawn(std::move(fn)); !s)
    warn(std::string(what) + " thread failed to start: " + s.error());
}

void musical_notes_reset_for_testing() {
  auto& c = cell();
  std::lock_guard lk(c.mu);
  c.record.reset();
  c.set.store(false);
  c.init_started.store(false);
}

}  // namespace quillon::typing_feedback
