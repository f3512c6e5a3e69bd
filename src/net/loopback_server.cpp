#include "net/loopback_server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "core/console.h"
#include "core/thread.h"
#include "net/loopback_server_workers.h"

namespace quillon::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kFirstReadChunk = 4096;
// After a refusal the rest of what the client sends is read and dropped for
// a moment (never kept), so that closing does not reset the connection
// before the client has read the answer.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr size_t kLingerBytes = 1024 * 1024;
// Pause before accepting again when accept fails (descriptor limit reached
// and no idle connection to close, or any other failure).
constexpr std::chrono::milliseconds kAcceptBackoff{100};
// How long stop() waits for running handlers.
constexpr std::chrono::milliseconds kStopGrace{2000};
constexpr size_t kIoStack = 1024 * 1024;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The headers a request must not repeat.
constexpr std::string_view kSingleHeaders[] = {"host", "origin", "x-quillon-key", "x-quillon-tabs-key"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The request line and headers as a record; the name of a header that is
// repeated though it must not be, in `repeated`.
template <class Fields>
HttpRequest head_of(const http::request<http::empty_body, Fields>& req, std::string& repeated) {
  HttpRequest r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  for (const auto& f : req) {
    std::string name = lower(f.name_string());
    bool single = std::find(std::begin(kSingleHeaders), std::end(kSingleHeaders), name) != std::end(kSingleHeaders);
    if (single && r.headers.contains(name) && repeated.empty()) repeated = name;
    r.headers[name] = std::string(f.value());
  }
  return r;
}

http::response<http::string_body> to_response(const HttpResponse& res, unsigned version, bool keep_alive) {
  // Only a real status code is ever written as a status line.
  int status = res.status >= 100 && res.status <= 599 ? res.status : 500;
  http::response<http::string_body> out{static_cast<http::status>(status), version};
  out.set(http::field::content_type, res.content_type);
  out.set(http::field::cache_control, "no-store");
  for (const auto& [k, v] : res.headers) out.set(k, v);
  out.body() = res.body;
  out.keep_alive(keep_alive);
  out.prepare_payload();
  return out;
}

bool asks_to_close(const HttpResponse& res) {
  for (const auto& [k, v] : res.headers)
    if (beast::iequals(k, "connection") && beast::iequals(v, "close")) return true;
  return false;
}

bool descriptor_shortage(const boost::system::error_code& ec) {
  int v = ec.value();
  return ec.category() == boost::system::system_category() &&
         (v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM);
}

// Resumes a connection waiting for its answer, once, on the I/O thread. An
// answer never given (every holder gone) answers 500.
class AnswerSlot {
 public:
  AnswerSlot(std::shared_ptr<asio::io_context> io, std::function<void(HttpResponse)> resume)
      : io_(std::move(io)), resume_(std::move(resume)) {}
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  ~AnswerSlot() {
    if (!done_) answer(HttpResponse::text(500, "the request ended without an answer"));
  }
  void answer(HttpResponse r) {
    std::function<void(HttpResponse)> resume;
    {
      std::lock_guard g(mu_);
      if (done_) return;
      done_ = true;
      resume = std::move(resume_);
    }
    asio::post(*io_, [resume = std::move(resume), r = std::move(r)]() mutable { resume(std::move(r)); });
  }

 private:
  std::shared_ptr<asio::io_context> io_;
  std::mutex mu_;
  bool done_ = false;
  std::function<void(HttpResponse)> resume_;
};

// A page's WebSocket. The stream belongs to the I/O thread; other threads
// hand it messages through a queue.
class AsyncPeer : public WebSocketPeer, public std::enable_shared_from_this<AsyncPeer> {
 public:
  AsyncPeer(beast::tcp_stream stream, std::shared_ptr<asio::io_context> io, std::chrono::milliseconds write_timeout)
      : io_(std::move(io)), ws(std::move(stream)), write_timeout_(write_timeout) {}

  bool send(const std::string& text) override {
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    {
      std::lock_guard g(mu_);
      if (closed_) return false;
    }
    asio::post(*io_, [self = shared_from_this(), text, done] {
      if (self->closed_flag()) {
        done->set_value(false);
        return;
      }
      self->out_.push_back({text, done});
      if (!self->writing_) self->write_next();
    });
    if (io_->get_executor().running_in_this_thread()) return true;
    if (result.wait_for(write_timeout_) != std::future_status::ready) {
      close();
      return false;
    }
    return result.get();
  }

  void close() override {
    {
      std::lock_guard g(mu_);
      if (closed_) return;
      closed_ = true;
    }
    asio::post(*io_, [self = shared_from_this()] {
      beast::error_code ec;
      beast::get_lowest_layer(self->ws).socket().shutdown(tcp::socket::shutdown_both, ec);
      beast::get_lowest_layer(self->ws).socket().close(ec);
    });
  }

  // On the I/O thread, when the connection has ended.
  void ended() {
    {
      std::lock_guard g(mu_);
      closed_ = true;
    }
    if (!writing_) fail_queued();
  }

  // Declared before the stream, so the stream goes before its context.
 private:
  std::shared_ptr<asio::io_context> io_;

 public:
  websocket::stream<beast::tcp_stream> ws;

 private:
  struct Out {
    std::string text;
    std::shared_ptr<std::promise<bool>> done;
  };

  bool closed_flag() {
    std::lock_guard g(mu_);
    return closed_;
  }

  void write_next() {
    writing_ = true;
    ws.text(true);
    ws.async_write(asio::buffer(out_.front().text),
                   [self = shared_from_this()](beast::error_code ec, size_t) {
                     self->out_.front().done->set_value(!ec);
                     self->out_.pop_front();
                     self->writing_ = false;
                     if (ec) {
                       {
                         std::lock_guard g(self->mu_);
                         self->closed_ = true;
                       }
                       self->fail_queued();
                     } else if (!self->out_.empty()) {
                       self->write_next();
                     }
                   });
  }

  void fail_queued() {
    for (auto& o : out_) o.done->set_value(false);
    out_.clear();
  }

  std::chrono::milliseconds write_timeout_;
  std::mutex mu_;  // guards closed_; the rest belongs to the I/O thread
  bool closed_ = false;
  bool writing_ = false;
  std::deque<Out> out_;
};

}  // namespace

RouteDecision RouteDecision::refuse(HttpResponse response) {
  RouteDecision d;
  d.refusal = std::move(response);
  return d;
}

RouteDecision RouteDecision::to(size_t body_limit, HttpHandler handler) {
  RouteDecision d;
  d.body_limit = body_limit;
  d.handler = std::move(handler);
  return d;
}

RouteDecision RouteDecision::to_async(size_t body_limit, HttpAsyncHandler handler) {
  RouteDecision d;
  d.body_limit = body_limit;
  d.async_handler = std::move(handler);
  return d;
}

bool host_header_allowed(std::string_view host, uint16_t port) {
  std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

struct LoopbackServer::Impl {
  // What a connection is doing, for choosing one to close when full.
  enum class State { Idle, ReadingHead, Lingering, Busy, WebSocket };
  struct Conn {
    tcp::socket* socket = nullptr;
    State state = State::Idle;
    bool dropped = false;  // closed to make room or by stop(); out of the list
    std::list<std::shared_ptr<Conn>>::iterator pos;
  };

  HttpService service;
  LoopbackOptions options;
  uint16_t port = 0;
  // Shared with the answers and messages handed to other threads, so that a
  // late one never posts to a destroyed context.
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
  tcp::acceptor acceptor{*io};
  asio::steady_timer slot_freed{*io};
  std::list<std::shared_ptr<Conn>> conns;  // oldest first; I/O thread only
  std::shared_ptr<LoopbackWorkers> workers;
  std::atomic<bool> stopping{false};
  std::mutex done_mu;
  std::condition_variable done_cv;
  bool io_done = false;

  void run_io();
  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(std::shared_ptr<Conn> conn, tcp::socket socket);
  // The coroutines below take references to their caller's named locals:
  // no temporaries in co_await expressions (g++ 12 may destroy those twice).
  asio::awaitable<void> serve_websocket(const std::shared_ptr<Conn>& conn, beast::tcp_stream& stream,
                                        const http::request<http::empty_body>& req,
                                        const WebSocketHandlers& handlers);
  asio::awaitable<void> refuse(beast::tcp_stream& stream, Conn& conn, const HttpResponse& res, unsigned version);
  asio::awaitable<HttpResponse> dispatch(const RouteDecision& route, HttpRequest& req);
  bool drop_one_idle();
  void forget(Conn& conn);
  void close_all();
};

void LoopbackServer::Impl::run_io() {
  for (;;) {
    try {
      io->run();
      break;
    } catch (const std::exception& e) {
      // A handler threw on the I/O thread; the server keeps serving.
      core::print_err("[{}] {}", options.name, e.what());
    }
  }
  std::lock_guard g(done_mu);
  io_done = true;
  done_cv.notify_all();
}

// Closes the connection that has waited longest without a request in
// progress (one still lingering first, then an idle one, then one still
// sending its headers). False when none is idle.
bool LoopbackServer::Impl::drop_one_idle() {
  for (State want : {State::Lingering, State::Idle, State::ReadingHead}) {
    for (auto& c : conns) {
      if (c->state != want) continue;
      auto victim = c;
      forget(*victim);
      beast::error_code ec;
      victim->socket->shutdown(tcp::socket::shutdown_both, ec);
      victim->socket->close(ec);
      return true;
    }
  }
  return false;
}

void LoopbackServer::Impl::forget(Conn& conn) {
  if (conn.dropped) return;
  conn.dropped = true;
  conns.erase(conn.pos);
  slot_freed.cancel();
}

void LoopbackServer::Impl::close_all() {
  beast::error_code ec;
  acceptor.close(ec);
  slot_freed.cancel();
  while (!conns.empty()) {
    auto c = conns.front();
    forget(*c);
    c->socket->shutdown(tcp::socket::shutdown_both, ec);
    c->socket->close(ec);
  }
}

asio::awaitable<void> LoopbackServer::Impl::accept_loop() {
  asio::steady_timer backoff(*io);
  for (;;) {
    auto [wait_ec] = co_await acceptor.async_wait(tcp::acceptor::wait_read, kTuple);
    if (stopping || wait_ec == asio::error::operation_aborted) co_return;
    // At the bound, an idle connection makes room; when none is idle the
    // new one waits in the listen queue until a connection ends.
    while (conns.size() >= options.max_connections && !drop_one_idle()) {
      slot_freed.expires_at(asio::steady_timer::time_point::max());
      co_await slot_freed.async_wait(kTuple);
      if (stopping) co_return;
    }
    auto [ec, socket] = co_await acceptor.async_accept(kTuple);
    if (stopping) co_return;
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      // Out of descriptors: closing an idle connection frees one at once;
      // otherwise wait a little instead of retrying in a tight loop.
      if (descriptor_shortage(ec) && drop_one_idle()) continue;
      backoff.expires_after(kAcceptBackoff);
      co_await backoff.async_wait(kTuple);
      continue;
    }
    // Programs this process starts must not inherit the connection.
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    auto conn = std::make_shared<Conn>();
    conns.push_back(conn);
    conn->pos = std::prev(conns.end());
    asio::co_spawn(*io, serve(conn, std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> LoopbackServer::Impl::refuse(beast::tcp_stream& stream, Conn& conn, const HttpResponse& res,
                                                   unsigned version) {
  // A refusal that asks for it closes the connection without any answer.
  if (res.drop_connection) co_return;
  auto out = to_response(res, version, false);
  stream.expires_after(options.write_timeout);
  auto [ec, n] = co_await http::async_write(stream, out, kTuple);
  if (ec || conn.dropped) co_return;
  conn.state = State::Lingering;
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(kLingerTime);
  char scratch[16 * 1024];
  size_t drained = 0;
  while (drained < kLingerBytes) {
    auto [rec, got] = co_await stream.async_read_some(asio::buffer(scratch), kTuple);
    if (rec) break;
    drained += got;
  }
}

asio::awaitable<HttpResponse> LoopbackServer::Impl::dispatch(const RouteDecision& route, HttpRequest& req) {
  auto io_ref = io;
  auto workers_ref = workers;
  auto initiate = [io_ref, workers_ref, &route, &req](auto handler) {
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        auto slot = std::make_shared<AnswerSlot>(io_ref, [h](HttpResponse r) { (*h)(std::move(r)); });
        if (route.async_handler) {
          HttpResponder respond = [slot](HttpResponse r) { slot->answer(std::move(r)); };
          try {
            route.async_handler(std::move(req), std::move(respond));
          } catch (const std::exception& e) {
            slot->answer(HttpResponse::text(500, e.what()));
          }
          return;
        }
        std::function<void()> task = [slot, handler = route.handler, req = std::move(req)] {
          try {
            slot->answer(handler(req));
          } catch (const std::exception& e) {
            slot->answer(HttpResponse::text(500, e.what()));
          }
        };
        if (!workers_ref->post(task)) slot->answer(HttpResponse::text(503, "the server cannot take the request now"));
  };
  HttpResponse res =
      co_await asio::async_initiate<decltype(asio::use_awaitable), void(HttpResponse)>(std::move(initiate),
                                                                                      asio::use_awaitable);
  co_return res;
}

asio::awaitable<void> LoopbackServer::Impl::serve(std::shared_ptr<Conn> conn, tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  conn->socket = &stream.socket();
  beast::flat_buffer buffer;
  for (;;) {
    if (conn->dropped) break;
    conn->state = State::Idle;
    if (buffer.size() == 0) {
      stream.expires_after(options.idle_timeout);
      auto [ec, n] = co_await stream.async_read_some(buffer.prepare(kFirstReadChunk), kTuple);
      if (ec || conn->dropped) break;
      buffer.commit(n);
    }
    conn->state = State::ReadingHead;
    stream.expires_after(options.request_timeout);
    http::request_parser<http::empty_body> head_parser;
    head_parser.header_limit(kHeaderLimit);
    // The route's limit applies once the route is known.
    head_parser.body_limit(boost::none);
    auto [hec, hn] = co_await http::async_read_header(stream, buffer, head_parser, kTuple);
    if (conn->dropped) break;
    if (hec) {
      if (hec == http::error::header_limit) {
        const HttpResponse too_large = HttpResponse::text(431, "request headers too large");
        co_await refuse(stream, *conn, too_large, 11);
      }
      break;
    }
    conn->state = State::Busy;
    const auto& h = head_parser.get();
    const unsigned version = h.version();
    const bool keep_alive = h.keep_alive();
    std::string repeated;
    HttpRequest req = head_of(h, repeated);
    // The decision from the headers: a refusal, or the route.
    std::optional<HttpResponse> refusal;
    RouteDecision route;
    if (!repeated.empty()) {
      refusal = HttpResponse::text(400, "repeated " + repeated + " header");
    } else if (!host_header_allowed(req.header("host"), port)) {
      refusal = HttpResponse::text(403, "forbidden host");
    } else if (service.websocket && websocket::is_upgrade(h)) {
      auto handlers = service.websocket(req);
      if (handlers) {
        const WebSocketHandlers accepted = std::move(*handlers);
        const http::request<http::empty_body> upgrade = head_parser.release();
        co_await serve_websocket(conn, stream, upgrade, accepted);
        co_return;
      }
      refusal = HttpResponse::text(403, handlers.error());
    } else {
      try {
        route = service.router(req);
      } catch (const std::exception& e) {
        route = RouteDecision::refuse(HttpResponse::text(500, e.what()));
      }
      if (route.refusal) {
        refusal = std::move(route.refusal);
      } else if (auto length = head_parser.content_length(); length && *length > route.body_limit) {
        refusal = HttpResponse::text(413, "request body too large");
      }
    }
    if (refusal) {
      co_await refuse(stream, *conn, *refusal, version);
      break;
    }
    if (beast::iequals(h[http::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream.expires_after(options.write_timeout);
      auto [cec, cn] = co_await asio::async_write(stream, asio::buffer(kContinue), kTuple);
      if (cec) break;
    }

    http::request_parser<http::string_body> parser(std::move(head_parser));
    parser.body_limit(route.body_limit);
    stream.expires_after(options.request_timeout);
    auto [bec, bn] = co_await http::async_read(stream, buffer, parser, kTuple);
    if (conn->dropped) break;
    if (bec == http::error::body_limit) {
      const HttpResponse too_large = HttpResponse::text(413, "request body too large");
      co_await refuse(stream, *conn, too_large, version);
      break;
    }
    if (bec) break;
    req.body = std::move(parser.get().body());

    stream.expires_never();
    HttpResponse res = co_await dispatch(route, req);
    if (conn->dropped || res.drop_connection || stopping) break;
    // A response that says "Connection: close" ends the connection.
    const bool keep = keep_alive && !asks_to_close(res);
    auto out = to_response(res, version, keep);
    stream.expires_after(options.write_timeout);
    auto [wec, wn] = co_await http::async_write(stream, out, kTuple);
    if (res.after_send) {
      std::function<void()> after = std::move(res.after_send);
      if (!workers->post(after)) after();
    }
    if (wec || !keep) break;
  }
  forget(*conn);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.socket().close(ignored);
}

asio::awaitable<void> LoopbackServer::Impl::serve_websocket(const std::shared_ptr<Conn>& conn,
                                                            beast::tcp_stream& stream,
                                                            const http::request<http::empty_body>& req,
                                                            const WebSocketHandlers& handlers) {
  stream.expires_never();
  auto peer = std::make_shared<AsyncPeer>(std::move(stream), io, options.write_timeout);
  conn->socket = &beast::get_lowest_layer(peer->ws).socket();
  conn->state = State::WebSocket;
  websocket::stream_base::timeout t{};
  t.handshake_timeout = options.request_timeout;
  t.idle_timeout = options.websocket_idle_timeout;
  t.keep_alive_pings = true;
  peer->ws.set_option(t);
  auto [aec] = co_await peer->ws.async_accept(req, kTuple);
  if (!aec && !conn->dropped) {
    if (handlers.on_open) handlers.on_open(peer);
    beast::flat_buffer buf;
    for (;;) {
      auto [rec, n] = co_await peer->ws.async_read(buf, kTuple);
      if (rec) break;
      std::string msg = beast::buffers_to_string(buf.data());
      buf.consume(buf.size());
      if (handlers.on_message) handlers.on_message(peer, msg);
    }
    peer->ended();
    if (handlers.on_close) handlers.on_close(peer);
  } else {
    peer->ended();
  }
  forget(*conn);
  beast::error_code ignored;
  beast::get_lowest_layer(peer->ws).socket().close(ignored);
}

core::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(uint16_t port, HttpService service,
                                                                    LoopbackOptions options) {
  auto impl = std::make_shared<Impl>();
  impl->service = std::move(service);
  impl->options = std::move(options);
  // Connections take at most a quarter of the descriptor limit, so the
  // handlers (and the process's other servers) can still open files.
  if (rlimit r{}; ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
    impl->options.max_connections = std::min<size_t>(impl->options.max_connections, r.rlim_cur / 4);
  if (impl->options.max_connections == 0) impl->options.max_connections = 1;
  impl->workers = std::make_shared<LoopbackWorkers>(impl->options.name, impl->options.max_connections);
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
  Impl* raw = impl.get();
  asio::co_spawn(*impl->io, raw->accept_loop(), asio::detached);
  // The I/O thread keeps the server's state alive until it ends, also when
  // the server is stopped from a handler on that thread.
  auto t = loopback_threads().spawn_named(impl->options.name, [keep = impl]() mutable {
    keep->run_io();
    keep = nullptr;
  }, kIoStack);
  if (!t) return std::move(t).take_error();
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(impl));
}

core::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(uint16_t port, HttpHandler handler,
                                                                    std::string name, WebSocketAcceptor ws) {
  HttpService service;
  service.router = [handler = std::move(handler)](const HttpRequest&) {
    return RouteDecision::to(kDefaultBodyLimit, handler);
  };
  service.websocket = std::move(ws);
  LoopbackOptions options;
  options.name = std::move(name);
  return start(port, std::move(service), std::move(options));
}

LoopbackServer::LoopbackServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackServer::~LoopbackServer() { stop(); }

uint16_t LoopbackServer::port() const { return impl_->port; }

void LoopbackServer::stop() {
  Impl& s = *impl_;
  if (s.stopping.exchange(true)) return;
  auto deadline = Clock::now() + kStopGrace;
  asio::post(*s.io, [&s] { s.close_all(); });
  bool on_io = s.io->get_executor().running_in_this_thread();
  if (!on_io) {
    // The I/O thread ends by itself once every connection has wound down;
    // one whose handler still runs is cut off at the deadline.
    std::unique_lock lk(s.done_mu);
    if (!s.done_cv.wait_until(lk, deadline, [&] { return s.io_done; })) s.io->stop();
    s.done_cv.wait(lk, [&] { return s.io_done; });
  } else {
    // The I/O thread ends once this handler returns (it stays in
    // loopback_threads() until then).
    s.io->stop();
  }
  s.workers->stop(deadline);
}

}  // namespace quillon::net
