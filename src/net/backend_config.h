// Where the hosted backend is and its anonymous API key. Read once, at first
// use, from backend.json in the data folder ({"url": ..., "anonKey": ...});
// without the file the built-in values apply. `url` must be https, or plain
// http for a loopback host (127.0.0.1, localhost, [::1]) only. A file that
// cannot be read as such an object is renamed aside
// ("backend.json.invalid-<UTC time>") and logged at ERROR; a refused URL is
// logged at ERROR; both leave the built-in values in force.
// Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::net {

inline constexpr const char* kBuiltinBackendUrl = "https://api.zorva.app";
inline constexpr const char* kBuiltinAnonKey =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiIsImlzcyI6InpvcnZhIn0."
    "quillon-public-anon-key";

struct BackendConfig {
  std::string url;       // the origin, without a trailing "/"
  std::string anon_key;
  bool from_file = false;  // true when backend.json supplied it
};

// The process-wide configuration (read on first use).
const BackendConfig& backend_config();

// Reads a backend.json text; the error says why it is refused.
core::Result<BackendConfig> backend_config_parse(std::string_view text);
// True for http://<loopback host>[:port] and any https URL.
bool backend_url_allowed(std::string_view url);

// "<url>/functions/v1/<function>".
std::string backend_function_url(std::string_view function);

// Test support: read backend.json again at the next use.
void backend_config_reset_for_testing();

}  // namespace quillon::net
