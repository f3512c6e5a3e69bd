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

}  // namespace quillon::testing
