// The proxy setting: whether outgoing requests go through a proxy, and which.
// Kept in proxy.json in the data folder ({"enabled", "url", "username"}, two-
// space indent); the password lives in the credential store (proxy_secret.h),
// never in the file. A password written inside the URL
// ("http://user:pw@host:port") is that same password: a save moves it to the
// store and keeps "http://user@host:port", and the clients get the URL with
// the stored password put back. An older proxy.json that still carries "password" is read
// all the same; the next save moves it to the credential store. A proxy.json
// that cannot be read is moved aside ("proxy.json.invalid-<UTC time>",
// logged at ERROR) and the proxy is off.
//
// One process-wide copy, loaded on first use, replaced only by
// set_proxy_config. Any thread.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_value.h"
#include "core/result.h"
#include "core/strict_json.h"

namespace quillon::net {

struct ProxyConfig {
  bool enabled = false;
  std::string url;
  std::optional<std::string> username;
  std::optional<std::string> password;

  bool operator==(const ProxyConfig&) const = default;
};

// What get_proxy_config answers in place of a stored password; a save that
// sends it back keeps the stored password.
inline constexpr const char* kProxyPasswordMask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// A copy of the current setting (loaded on first use; a missing or damaged
// proxy.json gives the default, proxy off).
ProxyConfig proxy_config_get();
// The proxy URL when the proxy is in force (enabled and a URL), else none;
// a URL with a user carries the stored password.
std::optional<std::string> proxy_url_if_enabled();

// proxy.json's text for a setting (no password).
std::string proxy_config_file_text(const ProxyConfig& c);
// Reads proxy.json's text; none when it is not an object of the right types.
std::optional<ProxyConfig> proxy_config_parse_file(std::string_view text);

// Reads a ProxyConfig command argument: an object (unknown keys ignored, a
// repeated key refused, every field defaulted) or the array form
// [enabled, url, username, password].
core::JsonResult<ProxyConfig> proxy_config_from_json(const core::JsonValue& v, core::JsonForm form);

// Command body of `get_proxy_config`: {"enabled", "url", "username"?,
// "password"?: kProxyPasswordMask, "passwordStored"}. The password itself is
// never answered: a URL with a user shows kProxyPasswordMask as its password.
nlohmann::ordered_json get_proxy_config();
// Command body of `set_proxy_config`: stores the password (a mask, in the
// field or in the URL, keeps the stored one; a password in the URL moves to
// the store), writes proxy.json atomically, then replaces the in-memory
// setting. The error is the write's text, "Lock error: ...", or "The proxy
// URL and the password field hold different passwords".
core::Status set_proxy_config(ProxyConfig config);

// Test support: forget the loaded setting and the cached client, so the next
// use reads the current data folder again.
void proxy_config_reset_for_testing();

}  // namespace quillon::net
