// The focus server: a loopback HTTP server at `absoluteFocusPort` through
// which a browser extension reads the blocked websites of the active focus
// profile and local scripts activate and deactivate profiles.
//
// Reading routes (GET /status, /profiles, /blocklist) are open to every local
// caller. POST routes need the caller's mark: a header "X-Focus-Local" and no
// "Origin" header, which a web page cannot arrange; an unmarked POST gets 403
// before its body is read, with a WARN line. While an unlock password is set,
// POST /deactivate is refused (403): a script must not lift a lock the user
// can only open with the password. OPTIONS answers 204; no CORS headers are
// ever sent. Bodies are compact JSON with keys in ascending byte order.
//
// The server binds 127.0.0.1 only and takes only 127.0.0.1:<port> and
// localhost:<port> as Host (net::LoopbackServer). Any thread.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "net/http_types.h"

namespace quillon::focus {

inline constexpr size_t kFocusServerBodyLimit = 1024 * 1024;

// Starts on the port (stopping a running server first); "Failed to bind to
// 127.0.0.1:<port>: <reason>" leaves it stopped.
core::Status focus_server_start(uint16_t port);
void focus_server_stop();
bool focus_server_running();
// The port of the last successful start (0 before any).
uint16_t focus_server_port();

// Whether the request carries the local caller's mark.
bool focus_request_marked(const net::HttpRequest& head);
// The answer to one request (the body already read).
net::HttpResponse focus_server_answer(const net::HttpRequest& req);

}  // namespace quillon::focus
