#include "key_layers/router_join.h"

#include "key_layers/key_layers.h"
#include "keyboard/router_join.h"

namespace quillon::key_layers {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 1700, {"key_layer_trigger", key_layer_trigger_step});
  join.step("key_down", 2500, {"key_layers", key_layers_step});
  join.step("key_up", 800, {"hold_releases", hold_releases_step});
  join.step("key_up", 1300, {"modal_key_map_releases", modal_key_map_releases_step});
  join.step("key_up", 2000, {"key_layer_release", key_layer_release_step});
  join.reaction("transient_reset", 200, "key_layers", key_layers_reset);
  join.reaction("emergency_release", 800, "key_layers", key_layers_reset);
}

}  // namespace quillon::key_layers
