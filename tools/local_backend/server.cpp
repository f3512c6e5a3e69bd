#include "local_backend/server.h"

#include "net/loopback_server.h"

namespace quillon::local_backend {

struct Server::Impl {
  std::unique_ptr<net::LoopbackServer> server;
};

core::Result<std::unique_ptr<Server>> Server::start(uint16_t port, HeaderCheck check, Handler handler,
                                                    net::WebSocketAcceptor websocket) {
  auto handle = [handler = std::move(handler)](const net::HttpRequest& r) {
    Reply reply = handler(r);
    reply.response.drop_connection = reply.drop;
    return reply.response;
  };
  net::HttpService service;
  service.router = [check = std::move(check), handle = std::move(handle)](const net::HttpRequest& head) {
    Admission a = check(head);
    if (a.refusal) return net::RouteDecision::refuse(std::move(*a.refusal));
    return net::RouteDecision::to(a.body_limit, handle);
  };
  service.websocket = std::move(websocket);
  net::LoopbackOptions options;
  options.name = "local-backend";
  auto server = net::LoopbackServer::start(port, std::move(service), std::move(options));
  if (!server) return std::move(server).take_error();
  auto impl = std::make_shared<Impl>();
  impl->server = std::move(*server);
  return std::unique_ptr<Server>(new Server(impl));
}

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() { stop(); }
uint16_t Server::port() const { return impl_->server->port(); }
void Server::stop() { impl_->server->stop(); }

}  // namespace quillon::local_backend
