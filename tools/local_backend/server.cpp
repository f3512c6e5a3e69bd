#include "local_backend/server.h"

#include <fcntl.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <set>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/thread.h"
#include "net/loopback_server.h"

namespace quillon::local_backend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr size_t kBodyLimit = 64 * 1024 * 1024;
constexpr size_t kConnectionStack = 1024 * 1024;

net::HttpRequest to_request(const http::request<http::string_body>& req) {
  net::HttpRequest r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  for (const auto& f : req) {
    std::string name(f.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(f.value());
  }
  r.body = req.body();
  return r;
}
}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  Handler handler;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  core::NamedThread accept_thread;
  std::mutex sockets_mu;
  std::set<tcp::socket*> sockets;

  void accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket{io};
      acceptor.accept(socket, ec);
      if (stopping) return;
      if (ec) continue;
      ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
      auto self = shared_from_this();
      auto sock = std::make_shared<tcp::socket>(std::move(socket));
      auto started = core::spawn_detached(
          "backend-conn", [self, sock] { self->serve(*sock); }, kConnectionStack);
      if (!started) {
        beast::error_code ignored;
        sock->close(ignored);
      }
    }
  }

  void serve(tcp::socket& socket) {
    {
      std::lock_guard g(sockets_mu);
      sockets.insert(&socket);
    }
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kBodyLimit);
      beast::error_code ec;
      http::read(socket, buffer, parser, ec);
      if (ec) break;
      auto req = parser.release();
      bool keep_alive = req.keep_alive();
      Reply reply;
      if (!net::host_header_allowed(std::string(req[http::field::host]), port)) {
        reply.response = net::HttpResponse::json(403, R"({"success":false,"error":"forbidden host"})");
        keep_alive = false;
      } else {
        reply = handler(to_request(req));
      }
      if (reply.drop) break;
      const auto& res = reply.response;
      http::response<http::string_body> out{static_cast<http::status>(res.status), req.version()};
      out.set(http::field::content_type, res.content_type);
      for (const auto& [k, v] : res.headers) out.set(k, v);
      out.body() = res.body;
      out.keep_alive(keep_alive);
      out.prepare_payload();
      http::write(socket, out, ec);
      if (ec || !keep_alive || stopping) break;
    }
    {
      std::lock_guard g(sockets_mu);
      sockets.erase(&socket);
    }
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }
};

core::Result<std::unique_ptr<Server>> Server::start(uint16_t port, Handler handler) {
  auto impl = std::make_shared<Impl>();
  impl->handler = std::move(handler);
  beast::error_code ec;
  tcp::endpoint ep{asio::ip::make_address("127.0.0.1"), port};
  impl->acceptor.open(ep.protocol(), ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(ep, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return core::err("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  ::fcntl(impl->acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  impl->port = impl->acceptor.local_endpoint().port();
  auto t = core::spawn_thread("backend-accept", core::kDefaultThreadStack, [impl] { impl->accept_loop(); });
  if (!t) return core::err(t.error());
  impl->accept_thread = std::move(*t);
  return std::unique_ptr<Server>(new Server(impl));
}

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() { stop(); }
uint16_t Server::port() const { return impl_->port; }

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  beast::error_code ec;
  impl_->acceptor.cancel(ec);
  // shutdown wakes a blocking accept on Linux.
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  impl_->acceptor.close(ec);
  std::lock_guard g(impl_->sockets_mu);
  for (auto* s : impl_->sockets) s->shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace quillon::local_backend
