// What modal editing asks of other modes, handed over by the start-up
// wiring: the copy of the span between two words on screen (highlight's
// range copy: the application's own copy first, else the recognised words
// joined in reading order). Required; madness_parts_missing() names an
// empty member. Until connected the span copy yields nothing.
// Any thread; replaced as a whole.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "madness/mode.h"

namespace quillon::madness {

struct MadnessParts {
  // Puts the text from the start of `a` to the end of `b` on the pasteboard
  // and answers it; none when no text could be obtained (the pasteboard then
  // holds what it held before). `words`: the recognised words on screen.
  std::function<std::optional<std::string>(const ScopeWord& a, const ScopeWord& b, const std::vector<ScopeWord>& words)>
      copy_span;
};

void madness_connect(MadnessParts parts);
const MadnessParts& madness_parts();
std::vector<std::string> madness_parts_missing();

}  // namespace quillon::madness
