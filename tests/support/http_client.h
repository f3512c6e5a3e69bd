// A blocking HTTP/1.1 client for tests: one request per connection to
// 127.0.0.1:<port>.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quillon::testing {

struct HttpResult {
  int status = 0;  // 0 when the connection failed
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

HttpResult http_request(uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body = "",
                        const std::map<std::string, std::string>& headers = {});
inline HttpResult http_get(uint16_t port, const std::string& target) {
  return http_request(port, "GET", target);
}
inline HttpResult http_post(uint16_t port, const std::string& target, const std::string& body) {
  return http_request(port, "POST", target, body, {{"Content-Type", "application/json"}});
}

// A port that was free a moment ago.
uint16_t free_port();

// A port on 127.0.0.1 that refuses every connection for as long as this
// lives: it is bound but never listened on, so no other process can take it
// meanwhile and start answering.
class DeadPort {
 public:
  DeadPort();
  ~DeadPort();
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace quillon::testing
