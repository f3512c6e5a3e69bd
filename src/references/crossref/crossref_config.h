// Where Crossref's REST API is and whom it may contact about our requests.
// Read once, at first use, from crossref.json in the data folder
// ({"baseUrl": …, "contact": …}, each member optional); without the file,
// or for a member it leaves out, the built-in value applies. `baseUrl` must
// be https, or plain http for a loopback host only; `contact` is one line.
// A file that cannot be read as such an object is renamed aside
// ("crossref.json.invalid-<UTC time>") and logged at ERROR, and the built-in
// values apply. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::references {

inline constexpr const char* kBuiltinCrossrefBaseUrl = "https://api.crossref.org";
inline constexpr const char* kBuiltinCrossrefContact = "references@zorva.app";

struct CrossrefConfig {
  std::string base_url;  // without a trailing "/"
  std::string contact;   // the anonymous contact: used while nobody is signed in
};

// The process-wide configuration (read on first use).
const CrossrefConfig& crossref_config();

// Reads a crossref.json text; the error says why it is refused.
core::Result<CrossrefConfig> crossref_config_parse(std::string_view text);

// Test support: read crossref.json again at the next use.
void crossref_config_reset_for_testing();

}  // namespace quillon::references
