#include "shell/ipc.h"

#include <atomic>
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

// One call's answer: given once through the transport's responder; a call
// whose every responder copy is gone without an answer is answered 500.
struct CallAnswer {
  net::HttpResponder respond;
  std::atomic<bool> answered{false};

  explicit CallAnswer(net::HttpResponder r) : respond(std::move(r)) {}
  ~CallAnswer() {
    if (!answered.exchange(true))
      respond(net::HttpResponse::json(500, json_string("the command ended without an answer")));
  }
  void answer(InvokeReply r) {
    if (answered.exchange(true)) return;  // answered once
    respond(net::HttpResponse::json(r.ok ? 200 : 400, std::move(r.json)));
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

std::string command_name(const net::HttpRequest& req) {
  return net::percent_decode(std::string_view(req.path).substr(kIpcPrefix.size()), false);
}

// Decides a call from its headers: the secret, the Origin and the command's
// name. The body is read only when this lets the call through.
std::optional<net::HttpResponse> check_call(App& app, const net::HttpRequest& head) {
  if (!request_allowed(app, head, head.header("x-quillon-key"))) return net::HttpResponse::text(403, "forbidden");
  std::string name = command_name(head);
  bool known = name.starts_with("plugin:") ? static_cast<bool>(plugin_invoke_handler()) : app.command_known(name);
  if (!known) return net::HttpResponse::json(400, json_string("Command " + name + " not found"));
  return std::nullopt;
}

void handle_call(App& app, net::HttpRequest req, net::HttpResponder respond) {
  Invocation inv;
  inv.command = command_name(req);
  inv.window_label = req.header("x-quillon-label");
  inv.raw = !is_json_content_type(req.header("content-type"));
  inv.body = std::move(req.body);

  auto answer = std::make_shared<CallAnswer>(std::move(respond));
  InvokeResponder reply = [answer](InvokeReply r) { answer->answer(std::move(r)); };
  InvokeHandler handler = inv.command.starts_with("plugin:") ? plugin_invoke_handler() : installed_invoke_handler();
  if (!handler) {
    reply(InvokeReply{false, json_string("Command " + inv.command + " not found")});
    return;
  }
  app.run_on_main_thread([handler = std::move(handler), inv = std::move(inv), reply = std::move(reply)]() mutable {
    handler(std::move(inv), std::move(reply));
  });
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
  if (!present) return true;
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
  app.http_route_async(
      "POST", std::string(kIpcPrefix),
      [a](net::HttpRequest req, net::HttpResponder respond) { handle_call(*a, std::move(req), std::move(respond)); },
      kCommandBodyLimit, [a](const net::HttpRequest& head) { return check_call(*a, head); });
  app.websocket_acceptor([a](const net::HttpRequest& req) { return accept_page(*a, req); });
}

}  // namespace quillon::shell
