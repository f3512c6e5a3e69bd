#include "focus/focus_server.h"

#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/console.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "core/utf8.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_store.h"
#include "net/loopback_server.h"
#include "settings/store/settings_store.h"

namespace quillon::focus {

namespace {

using nlohmann::json;
using core::json_field;
using enum core::JsonPresence;

struct ActivateRequest {
  std::optional<std::string> profileId;
  std::optional<std::string> profileName;
  std::optional<std::string> message;
};

constexpr core::JsonField<ActivateRequest> kActivateFields[] = {
    json_field<&ActivateRequest::profileId>("profileId", Optional),
    json_field<&ActivateRequest::profileName>("profileName", Optional),
    json_field<&ActivateRequest::message>("message", Optional),
};
constexpr core::JsonRecordShape<ActivateRequest> kActivate{"struct ActivateRequest", kActivateFields};

struct Server {
  std::mutex mu;
  std::unique_ptr<net::LoopbackServer> server;
  uint16_t port = 0;
};

Server& server() {
  static auto* s = new Server;
  return *s;
}

net::HttpResponse reply(int status, const json& body) {
  return net::HttpResponse::json(status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

net::HttpResponse error(int status, const std::string& text) { return reply(status, json{{"error", text}}); }

net::HttpResponse ok() { return reply(200, json{{"ok", true}}); }

void set_active_setting(const std::optional<std::string>& id) {
  auto s = settings::settings_current();
  if (!s) return;
  s->activeFocusProfileId = id;
  (void)settings::settings_commit(std::move(*s));
}

net::HttpResponse activate(const std::string& body) {
  auto tree = core::parse_json(body, core::JsonForm::Text);
  if (!tree) return error(400, "Invalid JSON: " + core::json_error_text(tree.error(), body));
  auto req = core::json_read_new(*tree, core::JsonForm::Text, kActivate);
  if (!req) return error(400, "Invalid JSON: " + core::json_error_text(req.error(), body));

  std::string id;
  if (req->profileId) {
    id = *req->profileId;
  } else if (req->profileName) {
    const std::string wanted = unicode_lower(*req->profileName);
    bool found = false;
    for (const auto& p : focus_profiles_get_all())
      if (unicode_lower(p.name) == wanted) {
        id = p.id;
        found = true;
        break;
      }
    if (!found) return error(404, "Profile not found: " + *req->profileName);
  } else {
    return error(400, "profileId or profileName required");
  }

  // A failed activation changes nothing: the handle is checked before
  // anything stops, and the profile is stored only once it is enforced (the
  // next launch resumes what is stored).
  auto handle = focus_server_handle();
  if (!handle) return error(500, "App handle not available");
  auto previous = focus_active_profile_id();
  focus_stop_enforcement();
  if (auto s = focus_start_enforcement(*handle, id, req->message); !s) {
    if (previous) (void)focus_start_enforcement(*handle, *previous, std::nullopt);
    return error(500, s.error());
  }
  set_active_setting(id);
  return ok();
}

net::HttpResponse deactivate() {
  auto s = settings::settings_current();
  if (s && s->absoluteFocusHardcorePasswordHash) {
    app::session_log_line(app::LogLevel::Warn, "focus",
                          "refused POST /deactivate: hardcore mode is on, the block screen unlocks with the password");
    return error(403, "Hardcore mode is on; unlock on the block screen");
  }
  focus_stop_enforcement();
  set_active_setting(std::nullopt);
  return ok();
}

json status_body() {
  auto active = focus_active_profile();
  return json{{"active", focus_enforcing()},
              {"profileId", active ? json(active->id) : json(nullptr)},
              {"profileName", active ? json(active->name) : json(nullptr)}};
}

json profiles_body() {
  json out = json::array();
  for (const auto& p : focus_profiles_get_all())
    out.push_back(json{{"blockedApps", p.blockedApps}, {"blockedWebsites", p.blockedWebsites}, {"id", p.id},
                       {"name", p.name}});
  return out;
}

json blocklist_body() {
  auto active = focus_active_profile();
  return json{{"domains", active ? json(active->blockedWebsites) : json::array()}};
}

void log_unmarked(const std::string& target) {
  app::session_log_line(app::LogLevel::Warn, "focus",
                        "rejected unmarked state-changing request to " + target +
                            " (missing X-Focus-Local or carries Origin)");
}

net::RouteDecision route(const net::HttpRequest& head) {
  if (head.method == "POST" && !focus_request_marked(head)) {
    log_unmarked(head.target);
    return net::RouteDecision::refuse(error(403, "Local callers must send the X-Focus-Local header"));
  }
  return net::RouteDecision::to(head.method == "POST" ? kFocusServerBodyLimit : 0, focus_server_answer);
}

}  // namespace

bool focus_request_marked(const net::HttpRequest& head) {
  return head.headers.contains("x-focus-local") && !head.headers.contains("origin");
}

net::HttpResponse focus_server_answer(const net::HttpRequest& req) {
  if (req.method == "OPTIONS") {
    net::HttpResponse r = net::HttpResponse::json(204, "");
    return r;
  }
  if (req.method == "GET") {
    if (req.target == "/status") return reply(200, status_body());
    if (req.target == "/profiles") return reply(200, profiles_body());
    if (req.target == "/blocklist") return reply(200, blocklist_body());
    return error(404, "Not found");
  }
  if (req.method == "POST") {
    if (!focus_request_marked(req)) {
      log_unmarked(req.target);
      return error(403, "Local callers must send the X-Focus-Local header");
    }
    if (req.target == "/activate") return activate(core::utf8_valid(req.body) ? req.body : std::string());
    if (req.target == "/deactivate") return deactivate();
    return error(404, "Not found");
  }
  return error(404, "Not found");
}

core::Status focus_server_start(uint16_t port) {
  focus_server_stop();
  net::HttpService service;
  service.router = route;
  net::LoopbackOptions options;
  options.name = "focus-server";
  auto started = net::LoopbackServer::start(port, std::move(service), std::move(options));
  const std::string address = "127.0.0.1:" + std::to_string(port);
  if (!started) return core::err("Failed to bind to " + address + ": " + started.error());
  uint16_t bound = 0;
  {
    Server& s = server();
    std::lock_guard g(s.mu);
    s.server = std::move(*started);
    s.port = bound = s.server->port();
  }
  core::print_out("[FocusServer] Listening on 127.0.0.1:{}", bound);
  return {};
}

void focus_server_stop() {
  std::unique_ptr<net::LoopbackServer> running;
  {
    Server& s = server();
    std::lock_guard g(s.mu);
    running = std::move(s.server);
  }
  if (!running) return;
  // The serving threads have ended (and the port is free) once stop returns.
  running->stop();
  core::print_out("[FocusServer] Server thread exiting");
  core::print_out("[FocusServer] Stopped");
}

bool focus_server_running() {
  Server& s = server();
  std::lock_guard g(s.mu);
  return s.server != nullptr;
}

uint16_t focus_server_port() {
  Server& s = server();
  std::lock_guard g(s.mu);
  return s.port;
}

}  // namespace quillon::focus
