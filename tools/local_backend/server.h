// The local backend's HTTP server: the shared loopback server (HTTP/1.1 on
// 127.0.0.1, connections served asynchronously with idle time-outs, Host
// limited to 127.0.0.1:<port> and localhost:<port>). Each request is first
// checked from its headers alone; only a request the check lets through has
// its body read (up to the limit the check names) and reaches the handler,
// which may block (a stall switch) and may answer, or ask for the connection
// to be dropped without an answer (a test switch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "net/http_types.h"
#include "net/loopback_server.h"

namespace quillon::local_backend {

struct Reply {
  net::HttpResponse response;
  bool drop = false;  // close the connection instead of answering
};

// What the header check decides: a refusal, answered without reading the
// body, or the longest body the request may carry.
struct Admission {
  std::optional<net::HttpResponse> refusal;
  size_t body_limit = 0;
};

using HeaderCheck = std::function<Admission(const net::HttpRequest& head)>;
using Handler = std::function<Reply(const net::HttpRequest&)>;

class Server {
 public:
  // `websocket` decides the upgrade requests (none: no WebSocket).
  static core::Result<std::unique_ptr<Server>> start(uint16_t port, HeaderCheck check, Handler handler,
                                                     net::WebSocketAcceptor websocket = nullptr);
  ~Server();
  uint16_t port() const;
  void stop();

  struct Impl;

 private:
  explicit Server(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace quillon::local_backend
