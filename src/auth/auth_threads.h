// The account module's short-lived threads: the logout request, the OAuth
// callback wait and the code exchange.
// A thread of the group is joinable and counted while it runs; shutdown waits
// for the group (with a bound) and tests wait for it to be idle.
#pragma once

#include "core/thread_group.h"

namespace quillon::auth {

core::ThreadGroup& auth_threads();

}  // namespace quillon::auth
