// Highlight mode's values: the sub-mode state with its typed text, who
// entered the mode, the click kind, and the text the overlays show for them.
// Pure values; the mode keeps them under its own locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "madness/mode.h"

namespace quillon::highlight {

using madness::ScopeWord;

enum class Invoker : uint8_t { Direct = 0, Madness = 1, PowerUser = 2 };
std::string_view invoker_name(Invoker i);
// "madness" and "power_user" (the registry's names) map to their invoker;
// anything else is Direct.
Invoker invoker_from_mode(std::string_view mode_name);

struct HighlightState {
  enum class Kind : uint8_t { Idle, Query, Click, Range, Images };
  Kind kind = Kind::Idle;
  // The query, the typed label prefix (labelled queries), the second query
  // of a range, or the typed image label.
  std::string text;
  std::optional<ScopeWord> anchor;  // Range only
};

// Click kinds cycled by Tab: L, R, M, 2x. A value above 3 reads as L.
std::string_view click_kind_name(uint8_t kind);

// What "buffer" shows for the state.
std::string buffer_text(const HighlightState& s, uint8_t click_kind, size_t image_count);

bool same_word(const ScopeWord& a, const ScopeWord& b);

}  // namespace quillon::highlight
