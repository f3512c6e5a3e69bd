// The host's control surface: JSON over HTTP on 127.0.0.1:<port>, started only
// when the program runs with QUILLON_HOST_CONTROL=<port>. It belongs to the
// stand-in desktop, never to the product. Features register their routes and
// their members of GET /state at any time, from any thread; handlers run on
// the server's connection threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::platform::host {

struct ControlRequest {
  std::string method, path, query, body;
  // The body as JSON; an empty body reads as an empty object. Throws
  // nlohmann::json::parse_error on bad JSON (the server answers 400).
  nlohmann::json json() const;
};

struct ControlResponse {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
  // Runs after the response has been sent.
  std::function<void()> after_send = nullptr;
  // When set, sent instead of `body` (JSON text whose member order matters).
  std::string body_text = {};
};

// The longest body a control route takes unless it names its own limit:
// room for screen images in Base64.
inline constexpr size_t kControlBodyLimit = 64 * 1024 * 1024;

using ControlHandler = std::function<ControlResponse(const ControlRequest&)>;
// Handlers may block (a route that waits for typed keys to arrive). A
// request for no route is answered 404, and one whose body is longer than
// the route's limit 413, before its body is read.
void control_route(std::string method, std::string path, ControlHandler handler,
                   size_t body_limit = kControlBodyLimit);

// A route for every path that starts with `prefix` and goes on (say
// "/yubikeys/" for "/yubikeys/<serial>/touch"); the handler reads the rest of
// the path itself. Exact routes win; among prefixes the longest.
void control_route_prefix(std::string method, std::string prefix, ControlHandler handler,
                          size_t body_limit = kControlBodyLimit);

// True once the server has started: the stand-in desktop answers for the
// devices it simulates.
bool control_server_running();

// Adds members to the GET /state object.
using StateContributor = std::function<void(nlohmann::json& state)>;
void control_state_contributor(std::string name, StateContributor fn);

// `ready` in GET /state: true once start-up has returned and the taps, where
// started, are installed.
void control_set_ready(bool ready);

// Starts the server on the port; returns the bound port.
core::Result<uint16_t> control_server_start(uint16_t port);

// Answers a request as the server would (routes, 404, 400 on bad JSON).
ControlResponse control_dispatch(const ControlRequest& request);

}  // namespace quillon::platform::host
