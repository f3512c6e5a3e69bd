#include "chords/router_join.h"

#include "chords/chords_engine.h"
#include "keyboard/router_join.h"

namespace quillon::chords {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_up", 400, {"chord_release_mark", chord_release_mark});
}

}  // namespace quillon::chords
