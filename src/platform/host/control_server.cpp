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
  auto out = net::HttpResponse::json(res.status, res.body.dump());
  out.after_send = std::move(res.after_send);
  return out;
}

// Routes a request from its headers: an unknown route is answered at once.
net::RouteDecision route_request(const net::HttpRequest& head) {
  size_t limit = 0;
  {
    std::lock_guard g(registry().mu);
    auto it = registry().routes.find({head.method, head.path});
    if (it == registry().routes.end()) return net::RouteDecision::refuse(to_http(no_route(head.method, head.path)));
    limit = it->second.body_limit;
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
    auto it = registry().routes.find({request.method, request.path});
    if (it != registry().routes.end()) h = it->second.handler;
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
