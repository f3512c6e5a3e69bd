// A small HTTP/1.1 server bound to 127.0.0.1 only. It answers requests whose
// Host is 127.0.0.1:<port> or localhost:<port>; any other Host gets 403, which
// keeps web pages on other names (DNS rebinding) away from it.
//
// Each connection is served on a thread of its own, so a handler may block
// (a control route that waits for typed keys to arrive, a long poll).
// Handlers run on those threads and must be thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "net/http_types.h"

namespace quillon::net {

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// A connection upgraded to a WebSocket: text messages go out with send();
// incoming text messages reach the handler given to the upgrade.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  // False once the connection is gone.
  virtual bool send(const std::string& text) = 0;
  virtual void close() = 0;
};

struct WebSocketHandlers {
  std::function<void(std::shared_ptr<WebSocketPeer>)> on_open;
  std::function<void(const std::shared_ptr<WebSocketPeer>&, const std::string&)> on_message;
  std::function<void(const std::shared_ptr<WebSocketPeer>&)> on_close;
};

// Decides whether an upgrade request is accepted; returns handlers, or none
// (with the HTTP response to send instead).
using WebSocketAcceptor =
    std::function<core::Result<WebSocketHandlers>(const HttpRequest&)>;

class LoopbackServer {
 public:
  // port 0 picks a free port. `name` names the accept thread.
  static core::Result<std::unique_ptr<LoopbackServer>> start(uint16_t port, HttpHandler handler,
                                                             std::string name,
                                                             WebSocketAcceptor ws = nullptr);
  ~LoopbackServer();
  uint16_t port() const;
  void stop();

  struct Impl;

 private:
  explicit LoopbackServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// True when a Host header names this machine's loopback server on `port`.
bool host_header_allowed(std::string_view host, uint16_t port);

}  // namespace quillon::net
