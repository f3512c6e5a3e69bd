// A small HTTP/1.1 server bound to 127.0.0.1 only, shared by the shell's page
// and command server, the host control and the local backend.
//
// Every request is decided from its request line and headers before any of
// its body is read:
//   - a repeated Host, Origin, X-Quillon-Key or X-Quillon-Tabs-Key header is
//     refused (400), and a
//     Host other than 127.0.0.1:<port> or localhost:<port> gets 403, which
//     keeps web pages on other names (DNS rebinding) away from it;
//   - then the service's router sees the headers alone and either refuses the
//     request (the answer goes out at once, the body is never read) or names
//     the handler and the largest body it takes; a longer body gets 413.
// Only then is the body read, into memory, and handed to the handler.
//
// Connections are served asynchronously on one I/O thread. A connection that
// sends nothing for kIdleTimeout, or takes longer than kRequestTimeout to
// send a request, is closed; at most max_connections are open at once, and
// when the bound (or the descriptor limit) is reached, the oldest idle
// connection makes room for the new one. Handlers that may block (a long
// poll, a control route that waits for typed keys) run on a pool of worker
// threads that grows with the requests in flight; non-blocking handlers run on
// the I/O thread and answer through a responder, possibly later from another
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "net/http_types.h"

namespace quillon::net {

// Time allowed for a connection's first request, and between requests.
inline constexpr std::chrono::milliseconds kIdleTimeout{30000};
// Time allowed for a request's headers and body to arrive once it has begun.
inline constexpr std::chrono::milliseconds kRequestTimeout{30000};
// Time allowed for an answer (or a WebSocket message) to be taken by the peer.
inline constexpr std::chrono::milliseconds kWriteTimeout{30000};
// A page's WebSocket with no traffic is pinged after half of this, and
// closed when the ping goes unanswered for the rest.
inline constexpr std::chrono::milliseconds kWebSocketIdleTimeout{120000};
// Connections one server keeps open at once; never more than a quarter of
// the process's descriptor limit.
inline constexpr size_t kMaxConnections = 256;
// The body limit of servers started with a plain handler.
inline constexpr size_t kDefaultBodyLimit = 1024 * 1024;

// A blocking handler: runs on a worker thread.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers one request, exactly once, from any thread.
using HttpResponder = std::function<void(HttpResponse)>;
// A non-blocking handler: called on the I/O thread, it hands the request on
// and answers through the responder. A responder dropped without an answer
// answers 500.
using HttpAsyncHandler = std::function<void(HttpRequest, HttpResponder)>;

// What a router decides from a request's headers.
struct RouteDecision {
  // Answered at once; the connection then closes. A refusal with
  // drop_connection set closes it without any answer.
  std::optional<HttpResponse> refusal;
  size_t body_limit = 0;                // longest body taken, in bytes
  HttpHandler handler;                  // one of the two handlers
  HttpAsyncHandler async_handler;

  static RouteDecision refuse(HttpResponse response);
  static RouteDecision to(size_t body_limit, HttpHandler handler);
  static RouteDecision to_async(size_t body_limit, HttpAsyncHandler handler);
};

// Sees the request line and headers (body empty) on the I/O thread; must not
// block.
using HttpRouter = std::function<RouteDecision(const HttpRequest& head)>;

// A connection upgraded to a WebSocket: text messages go out with send();
// incoming text messages reach the handler given to the upgrade.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  // Any thread. Returns once the message has been written (true), or the
  // connection is gone or the peer did not take it in kWriteTimeout (false;
  // the connection is then closed). Called on the I/O thread itself, it
  // queues the message and returns true.
  virtual bool send(const std::string& text) = 0;
  virtual void close() = 0;
};

// Called on the I/O thread; must not block.
struct WebSocketHandlers {
  std::function<void(std::shared_ptr<WebSocketPeer>)> on_open;
  std::function<void(const std::shared_ptr<WebSocketPeer>&, const std::string&)> on_message;
  std::function<void(const std::shared_ptr<WebSocketPeer>&)> on_close;
};

// Decides whether an upgrade request is accepted (on the I/O thread, after
// the Host and repeated-header checks); returns handlers, or the reason for a
// 403.
using WebSocketAcceptor = std::function<core::Result<WebSocketHandlers>(const HttpRequest&)>;

struct HttpService {
  HttpRouter router;
  WebSocketAcceptor websocket;  // none: upgrades are routed like any request
};

struct LoopbackOptions {
  std::string name = "loopback";  // names the I/O and worker threads
  size_t max_connections = kMaxConnections;
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  std::chrono::milliseconds request_timeout = kRequestTimeout;
  std::chrono::milliseconds write_timeout = kWriteTimeout;
  std::chrono::milliseconds websocket_idle_timeout = kWebSocketIdleTimeout;
};

class LoopbackServer {
 public:
  // port 0 picks a free port.
  static core::Result<std::unique_ptr<LoopbackServer>> start(uint16_t port, HttpService service,
                                                             LoopbackOptions options = {});
  // Every request goes to `handler` (a worker thread), bodies up to
  // kDefaultBodyLimit.
  static core::Result<std::unique_ptr<LoopbackServer>> start(uint16_t port, HttpHandler handler,
                                                             std::string name,
                                                             WebSocketAcceptor ws = nullptr);
  ~LoopbackServer();
  uint16_t port() const;
  // Closes the listener and every connection. A handler still running gets
  // a moment to end; its answer is then dropped.
  void stop();

  struct Impl;

 private:
  explicit LoopbackServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// True when a Host header names this machine's loopback server on `port`.
bool host_header_allowed(std::string_view host, uint16_t port);

}  // namespace quillon::net
