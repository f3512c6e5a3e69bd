#include "shell/ipc.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "net/loopback_server.h"
#include "shell/app.h"
#include "shell/builder.h"

namespace quillon::shell {

namespace {

constexpr std::string_view kIpcPrefix = "/ipc/";
constexpr std::string_view kEventsPath = "/ipc/events";

std::mutex g_plugin_mu;
InvokeHandler g_plugin;

InvokeHandler plugin_invoke_handler() {
  std::lock_guard g(g_plugin_mu);
  return g_plugin;
}

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One call's answer as the HTTP thread waits for it. The responder holds a
// guard; when every copy of it is gone without an answer, the wait ends too.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<InvokeReply> reply;
  bool dropped = false;
};

struct PendingGuard {
  std::shared_ptr<Pending> p;
  ~PendingGuard() {
    if (!p) return;
    std::lock_guard g(p->mu);
    p->dropped = true;
    p->cv.notify_all();
  }
};

bool is_json_content_type(std::string_view ct) {
  auto semi = ct.find(';');
  std::string_view media = ct.substr(0, semi);
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
  while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) media.remove_prefix(1);
  constexpr std::string_view kJson = "application/json";
  if (media.size() != kJson.size()) return false;
  for (size_t i = 0; i < kJson.size(); ++i) {
    char c = media[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kJson[i]) return false;
  }
  return true;
}

bool request_allowed(App& app, const net::HttpRequest& req, std::string_view presented_secret) {
  auto origin = req.headers.find("origin");
  bool has_origin = origin != req.headers.end();
  return ipc_secret_matches(presented_secret, app.secret()) &&
         ipc_origin_allowed(has_origin, has_origin ? std::string_view(origin->second) : std::string_view(),
                            app.port());
}

net::HttpResponse handle_call(App& app, const net::HttpRequest& req) {
  if (!request_allowed(app, req, req.header("x-quillon-key"))) return net::HttpResponse::text(403, "forbidden");
  Invocation inv;
  inv.command = net::percent_decode(std::string_view(req.path).substr(kIpcPrefix.size()), false);
  inv.window_label = req.header("x-quillon-label");
  inv.raw = !is_json_content_type(req.header("content-type"));
  inv.body = req.body;

  auto pending = std::make_shared<Pending>();
  auto guard = std::make_shared<PendingGuard>();
  guard->p = pending;
  InvokeResponder respond = [pending, guard](InvokeReply r) {
    std::lock_guard g(pending->mu);
    if (pending->reply) return;  // answered once
    pending->reply = std::move(r);
    pending->cv.notify_all();
  };
  guard.reset();

  InvokeHandler handler = inv.command.starts_with("plugin:") ? plugin_invoke_handler() : installed_invoke_handler();
  if (!handler) {
    respond(InvokeReply{false, json_string("Command " + inv.command + " not found")});
  } else {
    app.run_on_main_thread([handler = std::move(handler), inv = std::move(inv), respond = std::move(respond)]() mutable {
      handler(std::move(inv), std::move(respond));
    });
  }

  std::unique_lock lk(pending->mu);
  pending->cv.wait(lk, [&] { return pending->reply.has_value() || pending->dropped; });
  if (!pending->reply) return net::HttpResponse::json(500, json_string("the command ended without an answer"));
  return net::HttpResponse::json(pending->reply->ok ? 200 : 400, std::move(pending->reply->json));
}

core::Result<net::WebSocketHandlers> accept_page(App& app, const net::HttpRequest& req) {
  if (req.path != kEventsPath) return core::err("not found");
  auto key = req.query_param("key");
  if (!key || !request_allowed(app, req, *key)) return core::err("forbidden");
  std::string label = req.query_param("label").value_or("");
  net::WebSocketHandlers h;
  h.on_open = [label](std::shared_ptr<net::WebSocketPeer> peer) { page_connected(label, std::move(peer)); };
  h.on_close = [](const std::shared_ptr<net::WebSocketPeer>& peer) { page_disconnected(peer); };
  // Pages talk to the back end through commands; messages they send here are
  // not read.
  h.on_message = [](const std::shared_ptr<net::WebSocketPeer>&, const std::string&) {};
  return h;
}

}  // namespace

bool ipc_origin_allowed(bool present, std::string_view origin, uint16_t port) {
  if (!present || origin == "null") return true;
  std::string p = std::to_string(port);
  return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

bool ipc_secret_matches(std::string_view presented, std::string_view secret) {
  if (secret.empty() || presented.size() != secret.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(presented[i] ^ secret[i]);
  return diff == 0;
}

void set_plugin_invoke_handler(InvokeHandler h) {
  std::lock_guard g(g_plugin_mu);
  g_plugin = std::move(h);
}

void ipc_install(App& app) {
  App* a = &app;
  app.http_route("POST", std::string(kIpcPrefix), [a](const net::HttpRequest& req) { return handle_call(*a, req); });
  app.websocket_acceptor([a](const net::HttpRequest& req) { return accept_page(*a, req); });
}

}  // namespace quillon::shell
