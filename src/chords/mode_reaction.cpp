#include "chords/mode_reaction.h"

#include "chords/chords_engine.h"

namespace quillon::chords {

keyboard::ModeReaction chords_mode_reaction() {
  keyboard::ModeReaction r;
  r.name = "chords";
  r.entered = [](std::string_view) { chord_state_reset(); };
  r.left = [](std::string_view) { chord_state_reset(); };
  return r;
}

}  // namespace quillon::chords
