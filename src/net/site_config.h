// The maker's web site: the origin of the password-reset page the reset mail
// links to ("/en/auth/reset-password") and of the account page ("Manage on
// the website", "/en/account"). Read once, at first use, from site.json in
// the data folder ({"url": ...}); without the file the built-in origin
// applies. `url` must be https, or plain http for a loopback host only. A
// file that cannot be read as such an object is renamed aside
// ("site.json.invalid-<UTC time>") and logged at ERROR, leaving the built-in
// origin in force.
// Any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::net {

inline constexpr const char* kBuiltinSiteUrl = "https://zorva.app";

// The site's origin, without a trailing "/".
const std::string& site_url();
// Reads a site.json text; the error says why it is refused.
core::Result<std::string> site_config_parse(std::string_view text);

// Test support: read site.json again at the next use.
void site_config_reset_for_testing();

}  // namespace quillon::net
