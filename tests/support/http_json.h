// The JSON body of an answer to a test's request.
#pragma once

#include <nlohmann/json.hpp>

#include "support/http_client.h"

namespace quillon::testing {

inline nlohmann::json json_of(const HttpResult& r) { return nlohmann::json::parse(r.body); }

}  // namespace quillon::testing
