// The two shared ways of getting an HTTP client that honours the proxy
// setting (proxy_config.h): a fresh client with a 30-second limit per request
// (account, content-key and device-pairing calls), and one client cached per
// proxy URL, without a time limit (cloud text recognition). Any thread.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "net/http_client.h"

namespace quillon::net {

inline constexpr std::chrono::seconds kClientTimeout{30};

// A new client, 30-second time-out, through the proxy when in force (which it
// announces as "<prefix> Using proxy: <url without credentials>" on standard
// error, the caller's prefix such as "[Auth]" or "[Share]"). Errors: "Invalid
// proxy URL: " + reason, "Failed to create HTTP client: " + reason.
core::Result<std::shared_ptr<HttpClient>> http_client_with_proxy(std::string_view log_prefix = "[Auth]");

// The client built for the current proxy URL, shared until the URL changes.
// Errors: "Invalid proxy URL: " + reason, "HTTP client build failed: " +
// reason; the cache is then left as it was.
core::Result<std::shared_ptr<HttpClient>> http_client_cached();

void http_client_cache_reset_for_testing();

}  // namespace quillon::net
