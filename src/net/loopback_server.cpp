#include "net/loopback_server.h"

#include <fcntl.h>

#include <atomic>
#include <mutex>
#include <set>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "core/thread.h"

namespace quillon::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
constexpr size_t kBodyLimit = 256 * 1024 * 1024;
constexpr size_t kConnectionStack = 1024 * 1024;
}  // namespace

bool host_header_allowed(std::string_view host, uint16_t port) {
  std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

struct LoopbackServer::Impl : std::enable_shared_from_this<LoopbackServer::Impl> {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  HttpHandler handler;
  WebSocketAcceptor ws;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  core::NamedThread accept_thread;
  std::mutex sockets_mu;
  std::set<tcp::socket*> sockets;

  void accept_loop();
  void serve(tcp::socket socket);
  void serve_websocket(tcp::socket& socket, http::request<http::string_body>& req,
                       const WebSocketHandlers& handlers);
};

namespace {

HttpRequest to_request(const http::request<http::string_body>& req) {
  HttpRequest r;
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

http::response<http::string_body> to_response(const HttpResponse& res, unsigned version,
                                               bool keep_alive) {
  http::response<http::string_body> out{static_cast<http::status>(res.status), version};
  out.set(http::field::content_type, res.content_type);
  out.set(http::field::cache_control, "no-store");
  for (const auto& [k, v] : res.headers) out.set(k, v);
  out.body() = res.body;
  out.keep_alive(keep_alive);
  out.prepare_payload();
  return out;
}

class BeastPeer : public WebSocketPeer {
 public:
  explicit BeastPeer(websocket::stream<tcp::socket&>& ws) : ws_(ws) {}
  bool send(const std::string& text) override {
    std::lock_guard g(mu_);
    if (closed_) return false;
    beast::error_code ec;
    ws_.text(true);
    ws_.write(asio::buffer(text), ec);
    if (ec) closed_ = true;
    return !ec;
  }
  void close() override {
    std::lock_guard g(mu_);
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
  }
  void mark_closed() {
    std::lock_guard g(mu_);
    closed_ = true;
  }

 private:
  std::mutex mu_;
  websocket::stream<tcp::socket&>& ws_;
  bool closed_ = false;
};

}  // namespace

void LoopbackServer::Impl::accept_loop() {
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
        "loopback-conn", [self, sock] { self->serve(std::move(*sock)); }, kConnectionStack);
    if (!started) {
      beast::error_code ignored;
      sock->close(ignored);
    }
  }
}

void LoopbackServer::Impl::serve(tcp::socket socket) {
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
    HttpResponse res;
    if (!host_header_allowed(std::string(req[http::field::host]), port)) {
      res = HttpResponse::text(403, "forbidden host");
      keep_alive = false;
    } else if (websocket::is_upgrade(req) && ws) {
      auto handlers = ws(to_request(req));
      if (handlers) {
        serve_websocket(socket, req, *handlers);
        break;
      }
      res = HttpResponse::text(403, handlers.error());
      keep_alive = false;
    } else {
      res = handler(to_request(req));
      if (res.drop_connection) break;
    }
    auto out = to_response(res, req.version(), keep_alive);
    http::write(socket, out, ec);
    if (res.after_send) res.after_send();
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

void LoopbackServer::Impl::serve_websocket(tcp::socket& socket,
                                           http::request<http::string_body>& req,
                                           const WebSocketHandlers& handlers) {
  websocket::stream<tcp::socket&> wsock(socket);
  beast::error_code ec;
  wsock.accept(req, ec);
  if (ec) return;
  auto peer = std::make_shared<BeastPeer>(wsock);
  if (handlers.on_open) handlers.on_open(peer);
  beast::flat_buffer buf;
  for (;;) {
    wsock.read(buf, ec);
    if (ec) break;
    std::string msg = beast::buffers_to_string(buf.data());
    buf.consume(buf.size());
    if (handlers.on_message) handlers.on_message(peer, msg);
  }
  peer->mark_closed();
  if (handlers.on_close) handlers.on_close(peer);
}

core::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(uint16_t port,
                                                                      HttpHandler handler,
                                                                      std::string name,
                                                                      WebSocketAcceptor ws) {
  auto impl = std::make_shared<Impl>();
  impl->handler = std::move(handler);
  impl->ws = std::move(ws);
  beast::error_code ec;
  tcp::endpoint ep{asio::ip::make_address_v4("127.0.0.1"), port};
  impl->acceptor.open(ep.protocol(), ec);
  // Programs this process starts must not inherit the listening socket.
  if (!ec) ::fcntl(impl->acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(ep, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return core::err(ec.message());
  impl->port = impl->acceptor.local_endpoint().port();
  auto t = core::spawn_thread(std::move(name), kConnectionStack, [impl] { impl->accept_loop(); });
  if (!t) return std::move(t).take_error();
  impl->accept_thread = std::move(*t);
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(impl));
}

LoopbackServer::LoopbackServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackServer::~LoopbackServer() { stop(); }

uint16_t LoopbackServer::port() const { return impl_->port; }

void LoopbackServer::stop() {
  if (impl_->stopping.exchange(true)) return;
  beast::error_code ec;
  impl_->acceptor.cancel(ec);
  // shutdown wakes a blocking accept on Linux.
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  impl_->acceptor.close(ec);
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  std::lock_guard g(impl_->sockets_mu);
  for (auto* s : impl_->sockets) s->shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace quillon::net
