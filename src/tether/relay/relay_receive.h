// The relay dispatcher as the process runs it: a broadcast's (from, ct)
// checked against tether's own state (availability, the pair registry, the
// session key pair, the phone book, RelaySeenIds) and delivered to the
// inbox. Any thread; it may wait for a phone-book refresh.
#pragma once

#include <string>
#include <string_view>

#include "tether/relay/dispatch.h"

namespace quillon::tether {

RelayDispatchContext tether_relay_dispatch_context();
RelayDispatchOutcome tether_relay_receive(const std::string& from, std::string_view ct);

}  // namespace quillon::tether
