// Calls the running program's commands as its main window's page does: the
// port and the secret come from the printed main-window address.
#pragma once

#include <cstdint>
#include <string>

#include "support/http_client.h"

namespace quillon::testing {

struct Endpoint {
  uint16_t port = 0;
  std::string secret;
};

// Port and secret of "http://127.0.0.1:<port>/index.html?label=main#key=<secret>".
Endpoint endpoint_of(const std::string& url);

// POST /ipc/<name> with the secret and the label "main".
HttpResult call(const Endpoint& e, const std::string& name, const std::string& body = "{}");

}  // namespace quillon::testing
