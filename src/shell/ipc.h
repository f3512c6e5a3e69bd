// The command transport on the shell's loopback server, and the page
// channel's endpoint (ipc_events.h).
//
//   POST /ipc/<name>   a command call. The name is percent-decoded; the
//                      secret is in X-Quillon-Key, the calling window's label
//                      in X-Quillon-Label, the JSON arguments in the body (a
//                      body whose content type is not application/json is a
//                      raw byte payload). Answer: 200 with the JSON result, or
//                      400 with the error as a JSON string. A missing or
//                      wrong secret, or a foreign Origin, gets 403 and runs
//                      nothing; an unknown name is answered "Command <name>
//                      not found". These are decided from the headers,
//                      before the body (at most kCommandBodyLimit) is read.
//                      Names starting with "plugin:" go to the plugin
//                      handler, all others to the installed command handler;
//                      with no handler the answer is "Command <name> not
//                      found". Handlers are called on the event loop's thread
//                      and answer once, possibly later from another thread.
//   GET /ipc/events?label=<label>&key=<secret>   upgraded to the page's
//                      WebSocket (same secret and Origin rules).
//
// Allowed Origins: none, and the shell's own http://127.0.0.1:<port> and
// http://localhost:<port> ("null", the Origin of sandboxed and file pages,
// is refused). A repeated Origin or X-Quillon-Key is refused by the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/invoke.h"
#include "shell/ipc_events.h"

namespace quillon::shell {

class App;

// The longest command body: the largest payloads are pasted images, sent as
// Base64 inside the JSON arguments (10 MiB of image is about 14 MiB).
inline constexpr size_t kCommandBodyLimit = 64 * 1024 * 1024;

// Registers both endpoints on the app's loopback server. Once, after build.
void ipc_install(App& app);

// The handler of "plugin:" names (the shell plugins' commands).
void set_plugin_invoke_handler(InvokeHandler h);

// True when a request with this Origin header (`present` false: no header)
// may reach the shell on `port`.
bool ipc_origin_allowed(bool present, std::string_view origin, uint16_t port);
// Compares a presented secret with the launch's secret in constant time.
bool ipc_secret_matches(std::string_view presented, std::string_view secret);

}  // namespace quillon::shell
