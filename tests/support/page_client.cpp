#include "support/page_client.h"

namespace quillon::testing {

Endpoint endpoint_of(const std::string& url) {
  Endpoint e;
  auto colon = url.find(':', url.find("127.0.0.1"));
  if (colon == std::string::npos) return e;
  e.port = static_cast<uint16_t>(std::stoi(url.substr(colon + 1)));
  auto key = url.find("#key=");
  if (key != std::string::npos) e.secret = url.substr(key + 5);
  return e;
}

HttpResult call(const Endpoint& e, const std::string& name, const std::string& body) {
  return http_request(e.port, "POST", "/ipc/" + name, body,
                      {{"X-Quillon-Key", e.secret}, {"X-Quillon-Label", "main"}, {"Content-Type", "application/json"}});
}

}  // namespace quillon::testing
