// The relay task as the process runs it: tether_relay_client over tether's
// own state (the relay generation and state, the cached listening session,
// backend.json, the dispatcher on the run time). The wiring hands it to
// the runtime as its relay_run.
#pragma once

#include <cstdint>

#include "tether/relay/relay_client.h"

namespace quillon::tether {

RelayClientParts tether_relay_client_parts(uint64_t generation);
void tether_relay_run(uint64_t generation);

}  // namespace quillon::tether
