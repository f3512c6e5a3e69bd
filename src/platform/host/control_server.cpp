#include "platform/host/control_server.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/data_folder.h"
#include "core/panic.h"
#include "core/thread.h"
#include "net/loopback_server.h"
#include "platform/host/host_threads.h"

namespace quillon::platform::host {

namespace {

struct Route {
  ControlHandler handler;
  size_t body_limit = kControlBodyLimit;
};

struct Registry {
  std::mutex mu;
  std::map<std::pair<std::string, std::string>, Route> routes;
  // (method, path prefix): answers every path below the prefix that no exact
  // route takes (the longest prefix wins).
  std::map<std::pair<std::string, std::string>, Route> prefix_routes;
  std::vector<std::pair<std::string, StateContributor>> state;
  std::unique_ptr<net::LoopbackServer> server;
};

Registry& registry() {
  static Registry* r = new Registry();  // lives for the process; never destroyed
  return *r;
}

std::atomic<bool> g_ready{false};

ControlResponse state_route(const ControlRequest&) {
  nlohmann::json s = {
      {"ready", g_ready.load()},
      {"pid", ::getpid()},
      {"dataDir", app::app_data_dir().string()},
      {"windows", nlohmann::json::array()},
      {"tray", {{"tooltip", ""}, {"items", nlohmann::json::array()}}},
      {"focused", nullptr},
      {"pasteboard", {{"changeCount", 0}, {"types", nlohmann::json::array()}, {"text", nullptr}}},
  };
  std::vector<StateContributor> fns;
  {
    std::lock_guard g(registry().mu);
    for (auto& [name, fn] : registry().state) fns.push_back(fn);
  }
  for (auto& fn : fns) fn(s);
  return {200, s};
}

ControlResponse panic_route(const ControlRequest& req) {
  std::string message = req.json().value("message", std::string("panic requested"));
  // A fatal error on a background thread, as a crashing worker would have it.
  auto started = host_threads().spawn_named("panic-test", [message] { core::panic(message); });
  if (!started) return {500, {{"error", started.error()}}};
  return {200, {{"ok", true}}};
}

void register_builtin_routes() {
  static std::once_flag once;
  std::call_once(once, [] {
    control_route("GET", "/state", state_route);
    control_route("POST", "/panic", panic_route);
  });
}

ControlResponse no_route(const std::string& method, const std::string& path) {
  return {404, {{"error", "no route " + method + " " + path}}};
}

net::HttpResponse to_http(ControlResponse res) {
  auto out = net::HttpResponse::json(res.status, res.body_text.empty() ? res.body.dump() : res.body_text);
  out.after_send = std::move(res.after_send);
  return out;
}

// The route for a request, exact first, then the longest prefix; under the
// registry's lock.
const Route* find_route(const std::string& method, const std::string& path) {
  auto& r = registry();
  if (auto it = r.routes.find({method, path}); it != r.routes.end()) return &it->second;
  const Route* best = nullptr;
  size_t best_len = 0;
  for (auto& [key, route] : r.prefix_routes) {
    if (key.first == method && path.size() > key.second.size() && path.starts_with(key.second) &&
        key.second.size() >= best_len) {
      best = &route;
      best_len = key.second.size();
    }
  }
  return best;
}

// Routes a request from its headers: an unknown route is answered at once.
net::RouteDecision route_request(const net::HttpRequest& head) {
  size_t limit = 0;
  {
    std::lock_guard g(registry().mu);
    const Route* route = find_route(head.method, head.path);
    if (!route) return net::RouteDecision::refuse(to_http(no_route(head.method, head.path)));
    limit = route->body_limit;
  }
  return net::RouteDecision::to(limit, [](const net::HttpRequest& r) {
    return to_http(control_dispatch({r.method, r.path, r.query, r.body}));
  });
}

}  // namespace

nlohmann::json ControlRequest::json() const {
  if (body.empty()) return nlohmann::json::object();
  return nlohmann::json::parse(body);
}

void control_route(std::string method, std::string path, ControlHandler handler, size_t body_limit) {
  std::lock_guard g(registry().mu);
  registry().routes[{std::move(method), std::move(path)}] = Route{std::move(handler), body_limit};
}

void control_route_prefix(std::string method, std::string prefix, ControlHandler handler, size_t body_limit) {
  std::lock_guard g(registry().mu);
  registry().prefix_routes[{std::move(method), std::move(prefix)}] = Route{std::move(handler), body_limit};
}

bool control_server_running() {
  std::lock_guard g(registry().mu);
  return registry().server != nullptr;
}

void control_state_contributor(std::string name, StateContributor fn) {
  std::lock_guard g(registry().mu);
  for (auto& [n, f] : registry().state) {
    if (n == name) {
      f = std::move(fn);
      return;
    }
  }
  registry().state.emplace_back(std::move(name), std::move(fn));
}

void control_set_ready(bool ready) { g_ready = ready; }

ControlResponse control_dispatch(const ControlRequest& request) {
  register_builtin_routes();
  ControlHandler h;
  {
    std::lock_guard g(registry().mu);
    if (const Route* route = find_route(request.method, request.path)) h = route->handler;
  }
  if (!h) return no_route(request.method, request.path);
  try {
    return h(request);
  } catch (const nlohmann::json::exception& e) {
    return {400, {{"error", e.what()}}};
  }
}

core::Result<uint16_t> control_server_start(uint16_t port) {
  register_builtin_routes();
  net::HttpService service;
  service.router = route_request;
  net::LoopbackOptions options;
  options.name = "host-control";
  auto server = net::LoopbackServer::start(port, std::move(service), std::move(options));
  if (!server) return std::move(server).take_error();
  uint16_t bound = (*server)->port();
  std::lock_guard g(registry().mu);
  registry().server = std::move(*server);
  return bound;
}

}  // namespace quillon::platform::host
