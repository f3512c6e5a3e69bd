// The typing sounds through the host's recording output: what each sound
// renders (length, level, envelope), the chord cue's cap, the notes' gate on
// the settings, a machine without an output device, and opening again on a
// settings change.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <thread>

#include "../platform_macos/desktop_session_log.h"
#include "core/clock.h"
#include "typing_feedback/musical_notes.h"
#include "typing_feedback/sound_recipes.h"
#include "platform/host/audio.h"

namespace {

using namespace quillon;
using namespace quillon::typing_feedback;
namespace host = platform::host;

class TypingSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    host::audio_reset();
    host::audio_select_device(host::AudioDevice::Record);
    musical_notes_reset_for_testing();
  }
  void TearDown() override {
    feedback_threads().wait_idle();
    musical_notes_reset_for_testing();
    host::audio_reset();
  }
  static std::vector<host::RecordedAudio> take() {
    auto r = host::audio_recorded();
    host::audio_recorded_clear();
    return r;
  }

  quillon::testing::SessionLogCapture log_;
};

TEST_F(TypingSounds, EachSoundHasItsLengthLevelAndEnvelope) {
  musical_notes_audio_init(true, 100);
  ASSERT_TRUE(musical_notes_audio_open());

  // One typed character: 40 ms at the gain 0.05, rising from and falling to silence.
  musical_note_key_play_char(U'a');
  auto r = take();
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].samples.size(), kKeyNoteSamples);
  EXPECT_LE(r[0].peak, 0.05f + 1e-6f);
  EXPECT_GT(r[0].peak, 0.03f);
  EXPECT_LT(std::fabs(r[0].samples.front()), 0.1f * r[0].peak);
  EXPECT_LT(std::fabs(r[0].samples.back()), 0.1f * r[0].peak);

  // The chord cue: 140 ms, each of its n notes at min(level, 0.04) / sqrt(n),
  // so one note at gain 0.05 is capped at 0.04.
  struct Case {
    std::string notes;
    size_t voices;
  } cases[] = {{"j", 1}, {"jk", 2}, {"mqt", 3}, {"a#b", 2}};
  for (const auto& c : cases) {
    musical_notes_play(c.notes);
    r = take();
    ASSERT_EQ(r.size(), 1u) << c.notes;
    EXPECT_EQ(r[0].samples.size(), kChordCueSamples);
    const float bound = kChordCueCap * std::sqrt(static_cast<float>(c.voices));
    EXPECT_LE(r[0].peak, bound + 1e-6f) << c.notes;
    EXPECT_GT(r[0].peak, 0.5f * kChordCueCap) << c.notes;
    if (c.voices == 1) {
      EXPECT_GT(r[0].peak, 0.0395f);  // the envelope reaches 1
    }
  }

  // Characters without a note make no sound.
  musical_note_key_play_char(U'#');
  musical_notes_play("#%");
  EXPECT_TRUE(take().empty());
}

TEST_F(TypingSounds, VolumeAndSwitchFollowTheSettings) {
  musical_notes_audio_init(true, 100);
  musical_note_key_play_char(U'a');
  float loud = take().at(0).peak;

  typing_notes_apply(true, 50);
  musical_note_key_play_char(U'a');
  EXPECT_NEAR(take().at(0).peak, loud / 2, loud * 0.02f);

  // Off: typed characters are silent, a chord cue still sounds quietly.
  typing_notes_apply(false, 100);
  musical_note_key_play_char(U'a');
  EXPECT_TRUE(take().empty());
  musical_notes_play("o");
  auto r = take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].peak, kQuietCueLevel, 0.0005f);
}

TEST_F(TypingSounds, TheStringOfAPluckedKeyFollowsItsPitch) {
  auto a = note_frequency(U'A');
  ASSERT_TRUE(a);
  EXPECT_EQ(note_frequency(U'a'), a);  // either case
  EXPECT_EQ(pluck_string_length(*a), 169u);
  auto pluck = render_pluck(*a, 0.5f);
  EXPECT_EQ(pluck.size(), kPluckSamples);
  float peak = 0;
  for (float s : pluck) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.f);
  EXPECT_LE(peak, 0.5f + 1e-6f);
  // The string rings down: the last tenth is quieter than the first.
  auto energy = [&](size_t from, size_t to) {
    return std::accumulate(pluck.begin() + from, pluck.begin() + to, 0.0, [](double e, float s) { return e + s * s; });
  };
  EXPECT_LT(energy(pluck.size() * 9 / 10, pluck.size()), energy(0, pluck.size() / 10));
  EXPECT_FALSE(note_frequency(U'#'));
  EXPECT_FALSE(note_frequency(U'é'));
}

TEST_F(TypingSounds, NoDeviceMeansOneWarningAndSilenceUntilAnOpeningWorks) {
  host::audio_select_device(host::AudioDevice::None);
  musical_notes_audio_init(true, 100);
  EXPECT_FALSE(musical_notes_audio_open());
  EXPECT_EQ(log_.count("musical-notes", "failed to init audio: no audio output device is available"), 1)
      << log_.text();
  musical_note_key_play_char(U'a');
  musical_notes_play("jk");
  musical_notes_audio_init(true, 100);  // a second start does nothing
  EXPECT_EQ(log_.count("musical-notes", "failed to init audio: no audio output device is available"), 1);

  // The device comes; the next settings change with notes on opens it.
  host::audio_select_device(host::AudioDevice::Record);
  EXPECT_TRUE(take().empty());
  typing_notes_apply(true, 100);
  EXPECT_TRUE(musical_notes_audio_open());
  musical_note_key_play_char(U'a');
  EXPECT_EQ(take().size(), 1u);

  // A buffer goes to the device selected when it is mixed.
  host::audio_select_device(host::AudioDevice::None);
  musical_note_key_play_char(U'a');
  host::audio_select_device(host::AudioDevice::Record);
  musical_note_key_play_char(U'b');
  EXPECT_EQ(take().size(), 1u);
}

TEST_F(TypingSounds, ADeviceThatDoesNotAnswerStallsNothingBeyondTwoSeconds) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  host::audio_hold_open(true);
  std::thread start([] { musical_notes_audio_init(true, 100); });
  ASSERT_TRUE(clock->await_waiters(1));
  clock->advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(musical_notes_audio_open());
  clock->advance(std::chrono::milliseconds(1));
  start.join();
  EXPECT_FALSE(musical_notes_audio_open());
  EXPECT_EQ(log_.count("musical-notes", "audio output did not answer within 2000 ms"), 1) << log_.text();
  host::audio_hold_open(false);
  core::set_clock(nullptr);
  // The late answer changes nothing; a settings change opens it again.
  musical_note_key_play_char(U'a');
  typing_notes_apply(true, 100);
  EXPECT_TRUE(musical_notes_audio_open());
}

TEST_F(TypingSounds, CuesPlayTheirNotesInTurn) {
  musical_notes_audio_init(true, 100);
  two_note_cue_play();
  wpm_chime_play();
  auto r = take();
  ASSERT_EQ(r.size(), 5u);
  for (const auto& b : r) EXPECT_EQ(b.samples.size(), kChordCueSamples);
  // "o" then "h": two different pitches, so two different buffers.
  EXPECT_NE(r[0].samples, r[1].samples);
}

}  // namespace
