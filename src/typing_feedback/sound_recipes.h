// The sounds of the typing feedback, rendered whole into buffers of mono
// samples at 44,100 Hz (sample i sounds at i / 44,100 s): the note map, the
// chord cue, the typed-character note, the plucked string of the inverter,
// and three fixed effects (tab cycle, power user, HalfQwerty arm). No sound
// file exists; every recipe is arithmetic, and the effects restart their
// noise from a fixed seed so they sound the same every time.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillon::typing_feedback {

inline constexpr double kSampleRate = 44100.0;

inline constexpr size_t kChordCueSamples = 6174;    // 140 ms
inline constexpr size_t kKeyNoteSamples = 1764;     // 40 ms
inline constexpr size_t kPluckSamples = 7056;       // 160 ms
inline constexpr size_t kTabCycleSamples = 50715;   // 1.15 s
inline constexpr size_t kPowerUserSamples = 39690;  // 0.9 s
inline constexpr size_t kHalfQwertyArmSamples = 9702;  // 0.22 s

// The loudest a chord cue gets, whatever the volume.
inline constexpr float kChordCueCap = 0.04f;
// The chord cue's level while musical notes are off.
inline constexpr float kQuietCueLevel = 0.008f;

// The pitch of a character: digits, letters (either case) and
// . , ; : ! ? - _ ( ) / @ map to equal-tempered notes (A4 = 440 Hz), kept to
// two decimals; every other character has none.
std::optional<double> note_frequency(char32_t c);
// The frequencies of the mapped characters of a note string, in order
// (repeats count again).
std::vector<double> note_frequencies(std::u32string_view notes);

// The notes played together for 140 ms at amplitude min(level, 0.04) / sqrt(n);
// empty for no frequency.
std::vector<float> render_chord_cue(const std::vector<double>& freqs, float level);
// One 40 ms note at the gain (no cap).
std::vector<float> render_key_note(double freq, float gain);
// The Karplus-Strong string of the inverter's key sound at gain g, 160 ms.
std::vector<float> render_pluck(double freq, float g);
// Samples in the pluck's string: the nearest integer to 44,100 / f, at least 2.
size_t pluck_string_length(double freq);

std::vector<float> render_tab_cycle();
std::vector<float> render_power_user();
std::vector<float> render_halfqwerty_arm();

// The effects' envelope: an exponential rise from 0.0001 to `peak` over
// [0, attack), an exponential fall back to 0.0001 over [attack, end), silent
// before 0 and from `end` on.
double exp_envelope(double t, double attack, double end, double peak);

}  // namespace quillon::typing_feedback
