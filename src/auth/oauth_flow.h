// OAuth sign-in through the system browser: auth_oauth_start binds a callback
// listener on the first free port of 8756-8760 (127.0.0.1), opens the
// backend's authorization page and answers at once; the listener waits (at
// most 120 s, or until auth_oauth_cancel) for the browser to come back to
// http://localhost:<port>/callback, and a code found there is exchanged on a
// thread of its own (oauth_exchange.h). Every flow that started ends with
// exactly one "oauth-complete" event, and then a new flow may start.
//
// The redirect address carries a random `state` that the callback must give
// back: a request to the listener without it (any web page can reach
// localhost) is dropped unanswered and the flow keeps waiting, as are
// requests that are not a GET of "/callback".
//
// One flow at a time (an atomic in-progress mark); commands from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::auth {

inline constexpr uint16_t kOAuthFirstPort = 8756;
inline constexpr uint16_t kOAuthLastPort = 8760;
inline constexpr std::chrono::seconds kOAuthWaitLimit{120};

// The callback's query: pairs split at "&" and once at "=", values
// percent-decoded without turning "+" into a space, pairs without "=" or
// whose value is not UTF-8 skipped, keys as written; a later key wins.
std::map<std::string, std::string> oauth_callback_query(std::string_view query);

// Commands (no sign-in gate: they are how a signed-out user signs in).
// Errors: "OAuth flow already in progress", "Unsupported OAuth provider: " +
// the lowered name, the bind failure naming 8756 and 8760, "Failed to open
// browser: " + reason.
core::Status auth_oauth_start(const std::string& provider);
void auth_oauth_cancel();

// True while a flow runs (start to its "oauth-complete").
bool oauth_flow_in_progress();

}  // namespace quillon::auth
