#include "local_backend/local_backend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/clock.h"
#include "local_backend/auth_routes.h"
#include "local_backend/pg_store.h"
#include "local_backend/relay_hub.h"
#include "local_backend/server.h"
#include "local_backend/storage_routes.h"

namespace quillon::local_backend {

namespace {

constexpr int64_t kMaxStallMs = 120000;
constexpr std::string_view kFunctionsPrefix = "/functions/v1/";
constexpr std::string_view kStoragePrefix = "/storage/v1/object/public/";
constexpr std::string_view kAuthPrefix = "/auth/v1/";
constexpr size_t kAuthBodyLimit = 64 * 1024;
constexpr std::string_view kRealtimePath = "/realtime/v1/websocket";
constexpr const char* kRelayFunctionName = "tether-relay";

std::string bearer_of(const net::HttpRequest& req) {
  std::string auth = req.header("authorization");
  if (auth.size() > 7 && (auth.starts_with("Bearer ") || auth.starts_with("bearer ")))
    return auth.substr(7);
  return "";
}

}  // namespace

net::HttpResponse json_error(int status, std::string_view text, std::string_view code) {
  nlohmann::ordered_json j;
  j["success"] = false;
  j["error"] = text;
  j["message"] = text;
  if (!code.empty()) j["error_code"] = code;
  return net::HttpResponse::json(status, j.dump());
}

struct LocalBackend::Impl {
  Options options;
  Store store;
  FunctionRegistry functions;
  RelayHub relay{store};
  std::unique_ptr<Server> server;
  // A stall ends when the backend stops: its handler must not outlive the
  // backend (the server waits for running handlers only so long).
  std::mutex stop_mu;
  std::condition_variable stop_cv;
  bool stopping = false;  // guarded by stop_mu

  Impl(Options o, Store s) : options(std::move(o)), store(std::move(s)) {}

  // While the database is away a failed request is answered 503 with a plain
  // text, as any outage of the hosted service; the client keeps its changes.
  void mark_away(net::HttpResponse& r) const {
    if (r.status != 500 || !store.backend().unavailable()) return;
    r = net::HttpResponse();
    r.status = 503;
    r.content_type = "text/plain";
    r.body = kDatabaseAwayBody;
  }

  // The realtime WebSocket: its path, with the anonymous key in the query.
  core::Result<net::WebSocketHandlers> accept_websocket(const net::HttpRequest& req) {
    if (req.path != kRealtimePath) return core::err("not found");
    std::string key = req.query_param("apikey").value_or("");
    if (key.empty() || (options.anon_key && key != *options.anon_key)) return core::err("Invalid API key");
    return relay.websocket();
  }

  // faults.json: {"<function>": {"<action>" or "*": {status, body, stallMs,
  // drop, dropAfter, path}}}. A fault with "path" applies only to requests
  // whose `path` parameter is that text.
  std::optional<nlohmann::json> fault_entry(const std::string& function, const std::string& action,
                                            const std::string& path) {
    nlohmann::json faults = store.faults();
    if (!faults.is_object()) return std::nullopt;
    auto fn = faults.find(function);
    if (fn == faults.end() || !fn->is_object()) return std::nullopt;
    auto f = fn->find(action.empty() ? "*" : action);
    if (f == fn->end()) f = fn->find("*");
    if (f == fn->end() || !f->is_object()) return std::nullopt;
    if (auto only = f->find("path"); only != f->end() && (!only->is_string() || only->get<std::string>() != path))
      return std::nullopt;
    return *f;
  }

  std::optional<Reply> fault_for(const std::string& function, const std::string& action, const std::string& path = {}) {
    auto entry = fault_entry(function, action, path);
    if (!entry) return std::nullopt;
    const nlohmann::json* f = &*entry;
    if (auto stall = f->find("stallMs"); stall != f->end() && stall->is_number_integer()) {
      int64_t ms = std::clamp<int64_t>(stall->get<int64_t>(), 0, kMaxStallMs);
      std::unique_lock lk(stop_mu);
      if (core::clock().wait_for(lk, stop_cv, std::chrono::milliseconds(ms), [this] { return stopping; }))
        return Reply{{}, true};
    }
    if (f->value("drop", false)) return Reply{{}, true};
    if (auto status = f->find("status"); status != f->end() && status->is_number_integer()) {
      // Only a real status code is ever written as a status line.
      int64_t code = status->get<int64_t>();
      if (code < 100 || code > 599)
        return Reply{json_error(500, "faults.json is not readable: status " + std::to_string(code) +
                                         " is outside 100-599"),
                     false};
      Reply r;
      r.response.status = static_cast<int>(code);
      auto body = f->find("body");
      if (body == f->end()) {
        r.response.body = "";
      } else if (body->is_string()) {
        r.response.content_type = "text/html";
        r.response.body = body->get<std::string>();
      } else {
        r.response.body = body->dump();
      }
      return r;
    }
    return std::nullopt;  // a stall alone: the real answer follows
  }

  bool api_key_ok(const net::HttpRequest& req) const {
    std::string apikey = req.header("apikey");
    return !apikey.empty() && apikey == bearer_of(req) && (!options.anon_key || apikey == *options.anon_key);
  }

  bool has_fault(const std::string& function) {
    nlohmann::json faults = store.faults();
    return faults.is_object() && faults.contains(function);
  }

  // The request checks that need no body, in the order handle() applies
  // them: a request they refuse is answered before its body is read.
  Admission admit(const net::HttpRequest& head) {
    if (head.path.starts_with(kFunctionsPrefix)) {
      std::string name = net::percent_decode(head.path.substr(kFunctionsPrefix.size()));
      if (auto r = options_answer(head, name)) return {std::move(*r), 0};
      if (!api_key_ok(head)) return {net::HttpResponse::json(401, kInvalidSessionBody), 0};
      auto fn = functions.find(name);
      size_t limit = fn == functions.end() ? kFunctionBodyLimit : fn->second.body_limit;
      // A fault may name an action given in the body: it decides after the read.
      if (has_fault(name)) return {std::nullopt, limit};
      if (fn == functions.end()) return {json_error(404, "function not found: " + name), 0};
      if (!fn->second.allows(head.method)) return {json_error(405, "method not allowed"), 0};
      if (fn->second.needs_session) {
        auto session = store.find_live_session(head.header("x-session-token"));
        if (!session) return {json_error(500, session.error()), 0};
        std::string user = head.header("x-user-id");
        if (!*session || (!user.empty() && user != (*session)->user_id))
          return {net::HttpResponse::json(401, kInvalidSessionBody), 0};
      }
      return {std::nullopt, limit};
    }
    if (head.path.starts_with(kStoragePrefix)) return {std::nullopt, 0};
    if (head.path.starts_with(kAuthPrefix)) return {std::nullopt, kAuthBodyLimit};
    return {json_error(404, "not found"), 0};
  }

  // A function that answers OPTIONS does so before any check (a warm-up
  // carries no session).
  std::optional<net::HttpResponse> options_answer(const net::HttpRequest& req, const std::string& name) {
    if (req.method != "OPTIONS") return std::nullopt;
    auto fn = functions.find(name);
    if (fn == functions.end() || !fn->second.answers_options) return std::nullopt;
    net::HttpResponse r;
    r.status = 204;
    r.content_type = "";
    if (!fn->second.options_worker.empty()) r.headers.emplace_back("x-worker", fn->second.options_worker);
    return r;
  }

  // The authentication service's key: `apikey` alone, without a bearer.
  bool auth_key_ok(const net::HttpRequest& req) const {
    std::string apikey = req.header("apikey");
    return !apikey.empty() && (!options.anon_key || apikey == *options.anon_key);
  }

  Reply handle_function(const net::HttpRequest& req, const std::string& name) {
    nlohmann::json body;
    auto known = functions.find(name);
    if (!req.body.empty() && (known == functions.end() || known->second.json_body)) {
      body = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
      if (body.is_discarded()) body = nullptr;
    }
    std::string action = req.query_param("action").value_or("");
    if (action.empty() && body.is_object() && body.contains("action") && body["action"].is_string())
      action = body["action"].get<std::string>();

    if (auto r = options_answer(req, name)) return Reply{std::move(*r), false};
    // The request checks come first: a fault stands for the function's answer.
    if (!api_key_ok(req)) return Reply{net::HttpResponse::json(401, kInvalidSessionBody), false};
    const std::string path = req.query_param("path").value_or("");
    if (auto f = fault_for(name, action, path)) return *f;
    auto fn = functions.find(name);
    if (fn == functions.end()) return Reply{json_error(404, "function not found: " + name), false};
    if (!fn->second.allows(req.method)) return Reply{json_error(405, "method not allowed"), false};
    std::optional<Session> session;
    if (fn->second.needs_session) {
      auto found = store.find_live_session(req.header("x-session-token"));
      if (!found) return Reply{json_error(500, found.error()), false};
      session = *found;
      std::string user = req.header("x-user-id");
      if (!session || (!user.empty() && user != session->user_id))
        return Reply{net::HttpResponse::json(401, kInvalidSessionBody), false};
    }
    FunctionCall call{req, body, action, store, session};
    Reply reply{fn->second.handler(call), false};
    // "dropAfter": the request takes effect, its answer is lost.
    if (auto f = fault_entry(name, action, path); f && f->value("dropAfter", false)) reply.drop = true;
    return reply;
  }

  Reply handle(const net::HttpRequest& req) {
    if (req.path.starts_with(kFunctionsPrefix)) {
      std::string name = net::percent_decode(req.path.substr(kFunctionsPrefix.size()));
      return handle_function(req, name);
    }
    if (req.path.starts_with(kStoragePrefix)) {
      if (auto f = fault_for("storage", "")) return *f;
      if (req.method != "GET" && req.method != "HEAD") return Reply{json_error(405, "method not allowed"), false};
      return Reply{storage_public_object(store, req.path.substr(kStoragePrefix.size())), false};
    }
    if (req.path.starts_with(kAuthPrefix)) {
      std::string route = req.path.substr(kAuthPrefix.size());
      if (auto f = fault_for("auth/v1/" + route, "")) return *f;
      if (route == "token" && req.method == "POST" && req.query_param("grant_type") == "refresh_token") {
        if (!auth_key_ok(req)) return Reply{json_error(401, "Invalid API key"), false};
        return Reply{relay.refresh_grant(req), false};
      }
      return Reply{auth_route(req, route, store, auth_key_ok(req)), false};
    }
    return Reply{json_error(404, "not found"), false};
  }
};

core::Result<std::unique_ptr<LocalBackend>> LocalBackend::start(Options options, const FunctionRegistry* extra) {
  std::optional<Store> store;
  if (!options.database.empty()) {
    auto db = open_database_store(options.database, options.data, options.pool_size);
    if (!db) return std::move(db).take_error();
    store.emplace(std::move(*db));
  } else {
    store.emplace(options.data);
  }
  auto impl = std::make_unique<Impl>(std::move(options), std::move(*store));
  if (auto st = impl->store.ensure_dir(); !st) return std::move(st).take_error();
  if (auto pool = pool_of(impl->store))
    if (auto st = impl->relay.start_bus(pool); !st) return std::move(st).take_error();
  register_builtin_functions(impl->functions);
  Impl* hub = impl.get();
  impl->functions[kRelayFunctionName] =
      Function{false, [hub](const FunctionCall& call) { return hub->relay.relay_function(call); }};
  if (extra)
    for (const auto& [k, v] : *extra) impl->functions[k] = v;
  Impl* raw = impl.get();
  auto server = Server::start(
      impl->options.port,
      [raw](const net::HttpRequest& head) {
        Admission a = raw->admit(head);
        if (a.refusal) raw->mark_away(*a.refusal);
        return a;
      },
      [raw](const net::HttpRequest& r) {
        Reply reply = raw->handle(r);
        raw->mark_away(reply.response);
        return reply;
      },
      [raw](const net::HttpRequest& r) { return raw->accept_websocket(r); });
  if (!server) return std::move(server).take_error();
  impl->server = std::move(*server);
  return std::unique_ptr<LocalBackend>(new LocalBackend(std::move(impl)));
}

LocalBackend::LocalBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LocalBackend::~LocalBackend() { stop(); }
uint16_t LocalBackend::port() const { return impl_->server->port(); }
std::string LocalBackend::url() const { return "http://127.0.0.1:" + std::to_string(port()); }
const Store& LocalBackend::store() const { return impl_->store; }
void LocalBackend::stop() {
  {
    std::lock_guard g(impl_->stop_mu);
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  if (impl_->server) impl_->server->stop();
  impl_->relay.stop();
}

}  // namespace quillon::local_backend
