// Element hints as the user sees them: the state shared by the activation,
// the worker and the keys (active flag, generation, alphabet, typed prefix,
// drawn items, action mode), the events to the "element-hints-overlay"
// window, typing a label (narrow, flash and start over on a miss, pick on a
// full label), erasing, cycling the action mode, clearing, the page's paint
// acknowledgement and the one activation record logged per activation
// (target "element-hints").
//
// Every activation and every clear advances the generation; a drawing or an
// acknowledgement of an older generation is ignored. Typing runs on the main
// thread (the hook posts it there, so keys keep their order); the worker draws
// from its own thread; both go through the state lock. The active flag is
// cleared by an atomic exchange, so only one of two racing clears acts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace quillon::element_hints {

inline constexpr char kOverlayLabel[] = "element-hints-overlay";
inline constexpr char kLogTarget[] = "element-hints";
inline constexpr char kDefaultAlphabet[] = "ASDFGHJKLQWRTYUIOP";

// One drawn hint: its place in the walk, its label and its rectangle in
// screen pixels [x, y, w, h].
struct HintMeta {
  uint32_t index = 0;
  std::string label;
  std::array<int32_t, 4> rect{};
  bool operator==(const HintMeta&) const = default;
};
nlohmann::ordered_json hint_meta_json(const HintMeta& h);

// Action modes: 0 press (a left click for text inputs), 1 left, 2 right,
// 3 middle, 4 double click; values above 4 read as 0.
inline constexpr uint8_t kModeCount = 5;
struct ModeLook {
  const char* css;
  const char* tag;
};
ModeLook mode_look(uint8_t mode);

// The desktop's top-left corner in pixels (the union of all displays), 0, 0
// when no display is known: the overlay covers the desktop from there.
std::pair<int32_t, int32_t> desktop_origin_pixels();

// ASCII letters only, upper-cased, without E and I (they are the keys that
// close hints) and without repeats.
std::string element_hints_sanitize_alphabet(std::string_view text);

bool element_hints_active();
uint64_t element_hints_generation();
std::string element_hints_prefix();
uint8_t element_hints_mode();
std::vector<HintMeta> element_hints_drawn();

// The activation's start: false when hints were already active (only one
// activation wins). Resets the prefix, the drawn list, the mode and the
// activation record; returns the new generation in `gen`.
bool element_hints_begin(const std::string& alphabet, std::optional<core::SteadyTime> key_press, uint64_t& gen);
// Whether the worker drew this generation already.
bool element_hints_drawn_generation(uint64_t gen);

// Emits the drawing (or "element-hints-empty"); false when the generation is
// no longer current.
bool element_hints_draw(uint64_t gen, std::vector<HintMeta> items);
void element_hints_key(char32_t c);
void element_hints_erase(bool all);
void element_hints_cycle_mode();
void element_hints_clear();
// "element-hints-drawn" {gen}.
void element_hints_drawn_listener(const nlohmann::json& payload);

// The activation record. Notes for the generation that owns it; each is
// ignored for any other generation.
enum class Stage { WalkStart, Find, Loop, Returned, Emit };
void activation_note_stage(uint64_t gen, Stage stage);
void activation_note_app(uint64_t gen, const std::string& exe, const std::string& cls);
void activation_note_kept(uint64_t gen, size_t kept);
void activation_note_outcome(uint64_t gen, const std::string& outcome);
void activation_note_window(uint64_t gen, bool cold, bool shown);
// Whether the record of that generation was logged (true for any other).
bool element_hints_record_logged(uint64_t gen);
// Logs the record once, for the generation that owns it.
void element_hints_activation_log(uint64_t gen, bool painted);

// Tests: inactive, generation kept, record forgotten.
void element_hints_reset_for_testing();

}  // namespace quillon::element_hints
