// The local backend's HTTP server: the shared loopback server (HTTP/1.1 on
// 127.0.0.1, one thread per connection, Host limited to 127.0.0.1:<port> and
// localhost:<port>). A handler may answer, or ask for the connection to be
// dropped without an answer (a test switch).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "net/http_types.h"

namespace quillon::local_backend {

struct Reply {
  net::HttpResponse response;
  bool drop = false;  // close the connection instead of answering
};

using Handler = std::function<Reply(const net::HttpRequest&)>;

class Server {
 public:
  static core::Result<std::unique_ptr<Server>> start(uint16_t port, Handler handler);
  ~Server();
  uint16_t port() const;
  void stop();

  struct Impl;

 private:
  explicit Server(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace quillon::local_backend
